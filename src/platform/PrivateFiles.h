#pragma once

#include "Error.h"

#include <QString>

// Files and folders that only this user may read or write.
namespace PrivateFiles {

// Takes the read and write permissions of group and others away from a regular file of this
// user (mode 0600 then). A link is not followed and is left as it is, like anything that is no
// regular file of this user; a missing file is no error.
Error narrowToOwner(const QString &path);

// Makes `folder` a new, empty folder that only this user can enter or write (mode 0700). What
// stood there before goes (a link is removed, never followed). Its parent folder is created when
// missing; it must be a real folder of this user, and loses the write permission of group and
// others. The folder is checked after it was made: a folder of this user, mode 0700, no link.
Error freshFolder(const QString &folder);

} // namespace PrivateFiles
