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

// Extracts every entry of `archive` into `folder`, replacing files of the same names. An archive
// with an entry that would land outside the folder (an absolute path, a drive, "..") or that is
// a link is refused whole, before anything is written. `written` receives the files extracted.
Error unzip(const QString &archive, const QString &folder, QStringList *written = nullptr);

} // namespace ZipArchiver
