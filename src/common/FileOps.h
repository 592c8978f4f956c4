#pragma once

#include "Error.h"
#include "Folder.h"
#include "Progress.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// Whole-file and whole-folder operations of the register.
namespace FileOps {

// Copies a file, a folder or every entry matching a wildcard mask in the last path element
// ("dir/*", "dir/*.dat"). A file goes into Dest when Dest is an existing folder, otherwise it
// becomes Dest. A folder becomes Dest when Dest does not exist, else goes inside it. Mask matches
// go into Dest, made when missing. Existing files are overwritten. True when all was copied.
// Links, pipes and devices are never followed nor copied, on the way to either path or inside.
bool CopyFiles(const QString &source, const QString &dest);
// Deletes a folder with all its contents, walking by open folders (Folder::removeTree): a folder
// swapped for a link meanwhile loses the link only. Refuses an empty, relative or root path, and a
// path whose last name is not a real folder.
bool DeleteFolder(const QString &folder);
// The same, entry by entry, deepest first; progress counts the entries removed (the folder's
// own last) and ends with the total however the deletion ends. It is never stopped: a half
// deleted folder cannot be put back.
bool DeleteFolder(const QString &folder, const Progress &progress);
// Renames the real folder `from` to `to` (both paths walked without a link on the way); a link
// standing at `from` is not moved. 0 or the errno of the failure.
int renameFolder(const QString &from, const QString &to);
// True only for an existing, listable folder without any entry.
bool IsFolderEmpty(const QString &folder);
// Number of entries in a folder (files and folders, hidden ones left out); 0 when missing.
int countEntries(const QString &folder);

// Files of folders that other people write, handled by the names as stored (bytes in whatever
// encoding the system that made them used) and never through a link: a link could lead the copy
// to a private file elsewhere, a pipe or a device would hang it.
using EntryKind = Folder::Kind;
using Entry = Folder::Entry;
// The entries of a folder, "." and ".." left out, in the folder's own order; false, with errno
// set, when the folder cannot be listed. No link is followed on the way to the folder.
bool listEntries(const QByteArray &folder, std::vector<Entry> *entries);

// A stored name for the user: UTF-8 when it is valid UTF-8, otherwise Windows-1251 (names made on
// Windows).
QString displayName(const QByteArray &name);

// Opens a regular file of a folder for reading through the file layer (SaveFile::FileLayer), never
// through a link and never waiting on a pipe or a device; *status receives the open file's status.
// -1 when it cannot be opened (errno set) or is not a regular file (*notRegular set).
int openRegular(const Folder &folder, const QByteArray &name, struct stat *status, bool *notRegular);
// Reads up to size bytes (fewer only at the end of the file) through the file layer; -1 with
// errno set on a failed read.
qint64 readUpTo(int fd, char *data, qint64 size);
// Closes a file opened by openRegular.
void closeFile(int fd);

// Files are copied and written in pieces (a megabyte): after each whole piece the caller is told
// the bytes done so far, and may tell how far it has come and stop there, so that a file of
// gigabytes never holds the window without an answer. Answering false stops the copy or write,
// which then fails with stoppedByUser() and leaves no file behind.
using Pieces = std::function<bool(qint64 done)>;
qint64 pieceSize();
// For tests: a few kilobytes make a modest file one of many pieces. 0 brings the default back.
void setPieceSize(qint64 bytes);
// The steps of progress a file with this much data counts: one, and one more for each whole piece.
int stepsOf(qint64 data);

// Writes the new file `to` (nothing may stand there) through the file layer, without following a
// link, with the given permissions; synced when asked. A failure removes it.
// A copy's file gets the group of what it copies (SaveFile::keepGroup) when one is given.
Error writeNew(const Folder &folder, const QByteArray &name, const QByteArray &bytes, int mode, bool sync,
               const Pieces &pieces = {}, gid_t group = gid_t(-1));

// The bytes a file takes on the disk (its holes left out), at most its size.
qint64 dataSize(const struct stat &status);
// Whether a file has holes worth keeping (a megabyte or more).
bool isSparse(const struct stat &status);

// The permissions of a copy: those of the file or folder it copies, never wider for anyone else
// (the umask may narrow them further). Only the user gets what a copy of their own needs: to read
// and write its files, and to enter and fill its folders.
inline int fileCopyMode(int source)
{
    return (source & 0777) | 0600;
}
inline int folderCopyMode(int source)
{
    return (source & 0777) | 0700;
}
// Makes the folder `name` in parent as a copy of the folder whose status is `original`: with its
// permissions (folderCopyMode) and, when made here, its group (SaveFile::keepGroup). *made gets
// what making it answered (0, or an errno; EEXIST when there already). Answers the folder entered
// when it was made or already there (*why, when given, tells why entering failed), otherwise a
// closed one.
Folder makeFolderLike(const Folder &parent, const QByteArray &name, const struct stat &original, int *made,
                      Folder::Failure *why = nullptr);

// How copyFile ended: copied, left out as not a regular file, or failed with the reason; and the
// length the copy got.
struct FileCopied
{
    bool notRegular = false;
    Error error;
    qint64 size = 0;
};
// Copies the regular file `from` as the new file `to` through the file layer, with its
// permissions (fileCopyMode); synced when asked. A file with other names (hard links) is copied
// as any other: the copy is a file of its own, no wider readable than the file. The bytes pass through one bounded buffer, and the holes of a
// sparse file stay holes in the copy: a file of a few kilobytes of data and gigabytes of
// apparent size takes a few kilobytes in the copy too. Pieces count the data copied.
FileCopied copyFile(const Folder &fromFolder, const QByteArray &from, const Folder &toFolder, const QByteArray &to, bool sync,
                    const Pieces &pieces = {});

} // namespace FileOps
