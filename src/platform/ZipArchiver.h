#pragma once

#include "Error.h"
#include "Progress.h"

#include <QString>
#include <QStringList>

// Zip archives of whole folders: the zipped reserve of a base and the update package.
namespace ZipArchiver {

// Packs every file and folder under `folder` into the new archive `archive`, each stored under
// prefix + its path inside the folder ("Reserv/Object.bin" for prefix "Reserv/"). The archive is
// written whole through the save helper: it exists complete or not at all. Progress counts
// thousandths of the packing and ends with the total however it ends; it is never stopped.
Error zipFolder(const QString &folder, const QString &archive, const QString &prefix = {},
                const Progress &progress = {});

// Extracts every entry of the archive `archive` (held in memory, called `name` in messages) into
// `folder`, each entry streamed to its file, never read whole. An archive with an entry that would
// land outside the folder (an absolute path, a drive, "..") or that is a link is refused whole,
// before anything is written. Files are made readable by this user only (0600, 0700 for a program
// packed on Unix); no link on the way is followed. Unpacking stops with an error once the files
// would pass `maxTotal` bytes together. `written` receives the files extracted.
Error unzip(const QByteArray &archive, const QString &name, const QString &folder, qint64 maxTotal,
            QStringList *written = nullptr);

} // namespace ZipArchiver
