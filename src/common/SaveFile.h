#pragma once

#include "Error.h"
#include "Folder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

// The one way files of a base and of the program folder are written.
namespace SaveFile {

// Replaces the file atomically: the bytes go to a temporary file in the same folder, every write
// is checked, the file is synced and only then renamed over the old one. Any failure removes the
// temporary file and leaves the old file whole; the error names the file and the reason
// ("Недостаточно места на диске" for a full disk). Where the folder refuses the temporary file or
// the rename (some cloud-synced folders do), the file is written in place instead, and a failed
// in-place write puts the old bytes back. Once the file is in place its folder is synced, so the
// new name survives a power cut. A symbolic link, folder, named pipe or device standing at the
// path is refused: others write a base, and a planted link must not send the bytes elsewhere.
// Nor is a file with other names (hard links) ever written in place: it could be a file of the
// user's own that someone gave a second name in the base. It is replaced by the new file, which
// ends the sharing, and refused, naming it, where the folder allows no replacement.
//
// Who may read the file: as before (a new file as the umask gives it, an existing one keeps its
// permissions, also while the new bytes are written), or its owner alone (mode 0600, also for a
// file that existed with wider ones), for files that hold a password; those bytes never lie in a
// file others can read.
enum class Access { Default, OwnerOnly };
Error write(const QString &path, const QByteArray &bytes, Access access = Access::Default);
// The same for the file name in an open folder. Every call below has both forms: a path is walked
// from the root one folder at a time and refused where a link stands in the way (Folder::open).
Error write(const Folder &folder, const QByteArray &name, const QByteArray &bytes, Access access = Access::Default);

// A file or folder just made in the place of another, or as a copy of one, belongs to its maker's
// group, whose members may be others than those the original let in. It gets the original's
// group where the user may give it; otherwise its group gets no more than everyone else.
void keepGroup(int fd, gid_t group);

// Finishes the files of a folder whose write in place a crash cut short: such a write leaves its
// new bytes beside the file (".<name>.pending", ended by a line with their size and SHA-1) until
// it is done, and the file gets them now. A side file cut short is removed: the file was not
// touched yet. The start runs this on the data folder.
Error finishPending(const QString &folder);

// Appends to a file, checked and synced (a new file's folder too); a failed append cuts the file
// back to its old length. The bytes are lines: a file whose last line has no line end gets CR LF
// before them. With mustExist a missing file is an error and is not created. Only a
// regular file is appended to: a link or anything else at the path is refused, and the open
// never waits on a named pipe. A file with other names (hard links) is not appended to: its
// bytes and the new ones replace it as a new file (as write() does), so the other names keep
// the file as it was.
Error append(const QString &path, const QByteArray &bytes, bool mustExist);
Error append(const Folder &folder, const QByteArray &name, const QByteArray &bytes, bool mustExist);

// Creates the file only when nothing stands at the path, in one step that two programs cannot
// both win, with the bytes in it from the moment it appears (written aside, then hard-linked in;
// where the folder has no hard links, an exclusive create followed by the write). Exists: the
// path was taken, by a file or anything else, and nothing was written. A folder that cannot
// create exclusively (some network and cloud mounts) gets the file written as usual when none is
// there; the caller then reads it back to see whose it is. A made file's folder is synced.
enum class Created { Yes, Exists };
struct CreateResult
{
    Created created = Created::Exists;
    Error error;
};
CreateResult createNew(const QString &path, const QByteArray &bytes);
CreateResult createNew(const Folder &folder, const QByteArray &name, const QByteArray &bytes);

// The temporary files of replacements that a killed run left in a folder ("<name>.<random>.tmp",
// as write() and createNew() name them): regular files of exactly that form, nothing else (a
// user's "Отчет.tmp", a folder or a link of that form stay). Only a run that may write the folder,
// and that alone writes it, removes them: a live save's file is of the same form. In a folder
// that other runs may write meanwhile, only files last written before `writtenBefore` count: a
// live save keeps writing its file, one that long untouched was left by a run that died.
bool isLeftoverTemp(const QByteArray &name);
std::vector<QByteArray> leftoverTemps(const Folder &folder, const QDateTime &writtenBefore = {});
// How long a temporary file stays untouched before a folder that others write takes it for a
// leftover: far longer than any save takes.
constexpr qint64 LeftoverAfterSecs = 3600;
// Whether name has the form of the side file of a write in place (".<name>.pending").
bool isPendingSide(const QByteArray &name);

// Removes a file (a link itself, never what it points to) and syncs its folder; a missing file is
// not an error.
Error remove(const QString &path);
Error remove(const Folder &folder, const QByteArray &name);

// Writes a new file inside a folder that is not in use yet (a copy being made under a hidden
// name) without waiting for the disk: the caller ends the whole batch with one syncFolder.
Error writeUnsynced(const QString &path, const QByteArray &bytes);
Error writeUnsynced(const Folder &folder, const QByteArray &name, const QByteArray &bytes);
// The durability barrier of such a batch: everything written so far on the folder's file system
// reaches the disk, the folder's own entries included.
Error syncFolder(const QString &folder);
Error syncFolder(const Folder &folder);

// The reason for the user behind a failed system call's errno, or behind NotARegularFile.
QString reasonOf(int error);
// Not an errno: a link, folder, named pipe or device stands where a file belongs.
constexpr int NotARegularFile = -1000;

// Not an errno: the file has other names (hard links) besides the one it was opened by.
constexpr int OtherNames = -1003;

// The system calls the helper makes. Each returns what the system call returns and sets errno
// the same way. Tests install their own to fail on cue (a full disk after N bytes, a folder that
// refuses the rename, a stop at a chosen step).
class FileLayer
{
public:
    virtual ~FileLayer() = default;
    // Opens name in the open folder dir (AT_FDCWD: the current folder), as openat(2).
    virtual int openAt(int dir, const char *name, int flags, mode_t mode);
    virtual ssize_t read(int fd, void *data, size_t size);
    virtual ssize_t write(int fd, const void *data, size_t size);
    virtual off_t seek(int fd, off_t offset, int whence);
    virtual int truncate(int fd, off_t size);
    virtual int sync(int fd);
    // Flushes the whole file system the open fd lives on (syncfs).
    virtual int syncFileSystem(int fd);
    virtual int close(int fd);
    virtual int renameAt(int fromDir, const char *from, int toDir, const char *to);
    virtual int linkAt(int fromDir, const char *from, int toDir, const char *to);
    // As unlinkat(2): flags 0 for a file or link, AT_REMOVEDIR for an empty folder.
    virtual int unlinkAt(int dir, const char *name, int flags);
    virtual int makeFolderAt(int dir, const char *name, mode_t mode);

    // For layers that pick their victims by path: the path of name in the open folder dir.
    static QByteArray pathOf(int dir, const char *name);
};

// The layer in use: every system call on a file of a base goes through it.
FileLayer &layer();

// Opens a file of a base through the layer, without following a link (on the way to it as at it)
// and without waiting on a pipe or a device (flags as for open(2)); only a regular file is kept
// open. Answers the descriptor, or -1 with errno set: ELOOP for a link (ENOTDIR where a file
// stands for a folder on the way), NotARegularFile for anything but a regular file. *status,
// when given, receives the open file's status. Folder::openFile does the same in an open folder.
int openRegular(const QByteArray &path, int flags, mode_t mode, struct stat *status = nullptr);

// Writes all bytes to an open file through the layer: 0, or the errno of the write that stopped
// (a short write is followed by another, which then tells why).
int writeAll(int fd, const char *data, qsizetype size);

// Makes layer the one the helper uses while this object lives; the previous one comes back after.
class ScopedFileLayer
{
public:
    explicit ScopedFileLayer(FileLayer &layer);
    ~ScopedFileLayer();
    ScopedFileLayer(const ScopedFileLayer &) = delete;
    ScopedFileLayer &operator=(const ScopedFileLayer &) = delete;

private:
    FileLayer *m_previous;
};

} // namespace SaveFile
