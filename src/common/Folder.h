#pragma once

#include "Error.h"
#include "Progress.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <vector>

// An open folder, and everything the program does to the entries of a folder (open a file, list,
// make, rename, remove, enter a sub-folder), each relative to the open descriptor and none of it
// through a link. A base is a folder other people write: a link planted where a folder of it
// belongs, or swapped in while a walk is under way, must lead nowhere, so a folder is entered
// one name at a time (as systemd's chase() and rsync's secure_relative_open() do) and every later
// step acts on the descriptor held, never on a path string that could be re-resolved. Only on the
// way to a folder (open, make) is a link followed, and only one that nobody else could have
// put there, never inside a base.
//
// The system calls go through SaveFile's file layer, so tests can fail them or swap a folder for
// a link between two steps.
class Folder
{
public:
    // What a folder entry is, by lstat: links, pipes, devices and sockets are all Other.
    enum class Kind { Missing, File, Folder, Other };
    struct Entry
    {
        QByteArray name; // as stored, in whatever encoding the system that made it used
        Kind kind = Kind::Other;
    };

    // Why a link on a walk was not followed.
    enum class Refusal {
        Link,         // a folder's entry, which is never followed
        InBase,       // a link in a base, or standing in the place of one
        OtherOwner,   // someone else's link
        OpenFolder,   // a link in a folder others can write
        TooManyLinks, // a loop, or a chain too long
    };
    // Why an open or a walk failed: an errno, LinkInWay with the link's path in `at`, or
    // NotAFolder (a file, pipe or device stands where a folder belongs).
    struct Failure
    {
        int error = 0;
        QByteArray at; // the path at which the walk stopped
        Refusal refusal = Refusal::Link; // for LinkInWay
        QString reason() const;
    };

    // Holds a folder as the start of a base (a base, its data folder, a reserve copy) while it
    // lives. A walk that reaches the folder by its path, or enters it by any way, follows no link
    // from there on, and a link standing where it belongs is refused. The folders in the
    // program's bases and keeper folders are held always.
    class BaseRoot
    {
    public:
        BaseRoot() = default;
        explicit BaseRoot(const QString &path); // absolute; nothing is held for an empty path
        ~BaseRoot();
        BaseRoot(BaseRoot &&other) noexcept;
        BaseRoot &operator=(BaseRoot &&other) noexcept;
        BaseRoot(const BaseRoot &) = delete;
        BaseRoot &operator=(const BaseRoot &) = delete;

    private:
        quint64 m_id = 0;
    };
    // The folders on a drive whose every sub-folder is a base, or a reserve copy of one.
    static inline const QString BasesFolderName = QStringLiteral("Dravelin Bases");
    static inline const QString KeeperFolderName = QStringLiteral("Dravelin Keeper");

    Folder() = default;
    ~Folder();
    Folder(Folder &&other) noexcept;
    Folder &operator=(Folder &&other) noexcept;
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    // Opens the folder at an absolute path, one name at a time from the root. Inside a base
    // (BaseRoot) no link is followed, whoever made it. On the way to a base and anywhere else, a
    // link is followed only when nobody but this user and root could have put it there: the link
    // is this user's or root's, and so is the folder it stands in, which nobody else can write,
    // or which is sticky (/tmp): there only the owners of the entry and of the folder may rename
    // or remove an entry. Any other link stops the walk with LinkInWay. Relative paths are taken
    // from the current folder. Answers an unopened folder and sets *failure when it cannot.
    static Folder open(const QString &path, Failure *failure = nullptr);
    static Folder open(const QByteArray &path, Failure *failure = nullptr);

    // The same, making the folders that are missing on the way (as mkdir -p), never through a link.
    static Folder make(const QString &path, Failure *failure = nullptr);
    // The folder a file path lies in, opened as above, and the file's name in it.
    static Folder openParent(const QString &path, QByteArray *name, Failure *failure = nullptr);
    // The path of that folder, and the file's name in it, without opening anything.
    static QByteArray parentOf(const QString &path, QByteArray *name);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The path it was opened by, for messages and for naming entries; never used to reach it.
    const QByteArray &path() const { return m_path; }
    QString displayPath() const;
    QByteArray pathOf(const QByteArray &name) const;
    QString displayPathOf(const QByteArray &name) const;

    // A sub-folder, only when it is a real folder (LinkInWay for a link, NotAFolder otherwise).
    Folder enter(const QByteArray &name, Failure *failure = nullptr) const;
    Folder enter(const QString &name, Failure *failure = nullptr) const;

    // Opens an entry as a regular file (flags as for open(2)), never through a link and never
    // waiting on a pipe or a device: the descriptor, or -1 with errno set (ELOOP for a link,
    // SaveFile::NotARegularFile for anything but a regular file). *status gets the file's status.
    // A file opened for writing must have no name but this one: a file with other names (hard
    // links) is the same file under them, so it is refused (SaveFile::OtherNames) before a byte of
    // it changes. O_TRUNC is refused (EINVAL): it would cut the file before that check.
    int openFile(const QByteArray &name, int flags, mode_t mode, struct stat *status = nullptr) const;

    // The entry's own status (a link is not followed); Missing when nothing stands there.
    Kind kindOf(const QByteArray &name, struct stat *status = nullptr) const;
    bool exists(const QByteArray &name) const { return kindOf(name) != Kind::Missing; }

    // The entries, "." and ".." left out, in the folder's own order; false with errno set when it
    // cannot be listed.
    bool list(std::vector<Entry> *entries) const;

    // Each answers 0 or the errno of the call that failed.
    int makeFolder(const QByteArray &name, mode_t mode = 0777) const;
    int rename(const QByteArray &from, const Folder &to, const QByteArray &toName) const;
    int link(const QByteArray &from, const Folder &to, const QByteArray &toName) const;
    int removeFile(const QByteArray &name) const; // a link itself, never what it points to
    int removeEmptyFolder(const QByteArray &name) const;
    int sync() const;

    // Removes the entry and, when it is a real folder, everything in it, walking by the open
    // descriptors: a sub-folder swapped for a link during the walk loses only the link. Progress
    // counts the entries removed and ends with the total however it ends; it is never stopped.
    // Answers 0 or the errno of the first removal that failed (the walk goes on past it).
    // Any depth is removed: the walk holds one folder of the tree open at a time, and goes back up
    // only into the folder it came from (ESTALE, the rest left, when one was moved away meanwhile).
    int removeTree(const QByteArray &name, const Progress &progress = {}) const;
    // The same without progress, for a tidy-up on another thread that the run may cut short: it
    // stops (ECANCELED) once stop is set, and what is left stays for a later one.
    int removeTreeUntil(const QByteArray &name, const std::atomic<bool> &stop) const;
    // The number of entries removeTree would remove (the folder itself included).
    int countTree(const QByteArray &name) const;

    // Not errnos: a link stands where a folder belongs; a file or special file does.
    static constexpr int LinkInWay = -1001;
    static constexpr int NotAFolder = -1002;

private:
    friend class TreeWalk; // walks trees of any depth, leaving each folder through its ".."
    Folder(int fd, QByteArray path);
    int m_fd = -1;
    QByteArray m_path;
};
