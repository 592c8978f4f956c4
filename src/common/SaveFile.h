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

// Creates the file only when nothing stands at the path, in one step that two programs cannot
// both win (an exclusive create), and writes the bytes into it. Exists: the path was taken, by
// a file or anything else, and nothing was written. A folder that cannot create exclusively
// (some network and cloud mounts) gets the file written as usual when none is there; the caller
// then reads it back to see whose it is.
enum class Created { Yes, Exists };
struct CreateResult
{
    Created created = Created::Exists;
    Error error;
};
CreateResult createNew(const QString &path, const QByteArray &bytes);

// Removes a file; a missing file is not an error.
Error remove(const QString &path);

} // namespace SaveFile
