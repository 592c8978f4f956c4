#pragma once

#include "Progress.h"

#include <QString>

// Whole-file and whole-folder operations of the register.
namespace FileOps {

// Copies a file, a folder or every entry matching a wildcard mask in the last path element
// ("dir/*", "dir/*.dat"). A file goes into Dest when Dest is an existing folder, otherwise it
// becomes Dest. A folder becomes Dest when Dest does not exist, else goes inside it. Mask matches
// go into Dest, made when missing. Existing files are overwritten. True when all was copied.
bool CopyFiles(const QString &source, const QString &dest);
// Deletes a folder with all its contents. Refuses an empty, relative or root path.
bool DeleteFolder(const QString &folder);
// The same, entry by entry, deepest first; progress counts the entries removed (the folder's
// own last) and ends with the total however the deletion ends. It is never stopped: a half
// deleted folder cannot be put back.
bool DeleteFolder(const QString &folder, const Progress &progress);
// True only for an existing, listable folder without any entry.
bool IsFolderEmpty(const QString &folder);
// Number of entries in a folder (files and folders, hidden ones left out); 0 when missing.
int countEntries(const QString &folder);

} // namespace FileOps
