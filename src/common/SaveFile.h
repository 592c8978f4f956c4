#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>

// The one way files of a base and of the program folder are written.
namespace SaveFile {

// Who may read a written file: as the folder gives it (an existing file keeps its permissions),
// or its owner alone (mode 0600, also for a file that existed with wider ones), for files that
// hold a password. Owner-only bytes never lie in a file others can read, not even for a moment.
enum class Access { Default, OwnerOnly };

// Replaces the file atomically (temporary file in the same folder, then rename). Where the
// folder refuses the rename (some cloud-synced folders do), writes the file directly.
Error write(const QString &path, const QByteArray &bytes, Access access = Access::Default);

// Appends to an existing file. With mustExist a missing file is an error and is not created.
Error append(const QString &path, const QByteArray &bytes, bool mustExist);

// Removes a file; a missing file is not an error.
Error remove(const QString &path);

} // namespace SaveFile
