#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>

// The one way files of a base and of the program folder are written.
namespace SaveFile {

// Replaces the file atomically (temporary file in the same folder, then rename). Where the
// folder refuses the rename (some cloud-synced folders do), writes the file directly.
Error write(const QString &path, const QByteArray &bytes);

// Appends to an existing file. With mustExist a missing file is an error and is not created.
Error append(const QString &path, const QByteArray &bytes, bool mustExist);

// Removes a file; a missing file is not an error.
Error remove(const QString &path);

// Writes a new file inside a folder that is not in use yet (a copy being made under a hidden
// name) without waiting for the disk: the caller ends the whole batch with one syncFolder.
Error writeUnsynced(const QString &path, const QByteArray &bytes);
// The durability barrier of such a batch: everything written so far on the folder's file system
// reaches the disk, the folder's own entries included.
Error syncFolder(const QString &folder);

} // namespace SaveFile
