#pragma once

#include "TestSupport.h"

#include "FileOps.h"
#include "FileTransaction.h"
#include "SaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

#include <cerrno>
#include <fcntl.h>

// A disk on which the program stops at its n-th change of a file or folder (an open for writing,
// a write, a truncation, a rename, a link, a removal, a new folder), counted from 1:
// - Kill: that change and every later one fail, so the files stand as a kill before that system
//   call leaves them, whatever the program goes on to try;
// - Full: from that change on nothing can be written or made, as on a full disk, while removals,
//   renames and truncations still work, so the program's own way back can run.
// Reads go on. A test walks n from 1 until the command no longer reaches it (reached() false).
class KilledDisk : public SaveFile::FileLayer
{
public:
    enum class Mode { Kill, Full };

    KilledDisk(int n, Mode mode = Mode::Kill)
        : m_at(n)
        , m_mode(mode)
        , m_use(*this)
    {
    }
    bool reached() const { return m_count >= m_at; }
    // Whether a change was not made (after a kill, or for want of room).
    bool refusedAny() const { return m_refused; }

    int openAt(int dir, const char *name, int flags, mode_t mode) override
    {
        if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) && refused(true))
            return -1;
        return FileLayer::openAt(dir, name, flags, mode);
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        return refused(true) ? -1 : FileLayer::write(fd, data, size);
    }
    int truncate(int fd, off_t size) override { return refused(false) ? -1 : FileLayer::truncate(fd, size); }
    int sync(int) override { return 0; }
    int syncFileSystem(int) override { return 0; }
    int renameAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        return refused(false) ? -1 : FileLayer::renameAt(fromDir, from, toDir, to);
    }
    int linkAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        return refused(true) ? -1 : FileLayer::linkAt(fromDir, from, toDir, to);
    }
    int unlinkAt(int dir, const char *name, int flags) override
    {
        return refused(false) ? -1 : FileLayer::unlinkAt(dir, name, flags);
    }
    int makeFolderAt(int dir, const char *name, mode_t mode) override
    {
        return refused(true) ? -1 : FileLayer::makeFolderAt(dir, name, mode);
    }

private:
    // Counts the change; true when it is not made. `grows`: it needs room on the disk.
    bool refused(bool grows)
    {
        if (++m_count < m_at)
            return false;
        if (m_mode == Mode::Kill) {
            errno = EIO;
            m_refused = true;
            return true;
        }
        errno = ENOSPC;
        m_refused = m_refused || grows;
        return grows;
    }

    int m_at;
    Mode m_mode;
    int m_count = 0;
    bool m_refused = false;
    SaveFile::ScopedFileLayer m_use;
};

// The same for the steps of a FileTransaction (its record, each file, each append, the record's
// removal), counted from 1: the program dies before step n (Crash), or step n fails as on a full
// or refusing disk (Failure).
class TransactionFaults
{
public:
    TransactionFaults(int n, FileTransaction::Fault fault)
    {
        FileTransaction::setHook([this, n, fault](const QString &) {
            return ++m_count == n ? fault : FileTransaction::Fault::None;
        });
    }
    ~TransactionFaults() { FileTransaction::setHook({}); }
    TransactionFaults(const TransactionFaults &) = delete;
    TransactionFaults &operator=(const TransactionFaults &) = delete;
    bool reached(int n) const { return m_count >= n; }

private:
    int m_count = 0;
};

// A folder's files and sub-folders as they stand, to put it back between the runs of a test.
class FolderImage
{
public:
    explicit FolderImage(const QString &folder)
        : m_folder(QDir::cleanPath(folder))
        , m_files(snapshot(m_folder))
        , m_folders(folders())
    {
    }
    const QMap<QString, QByteArray> &files() const { return m_files; }

    // Files and folders made since go, the others get their bytes again.
    void restore() const
    {
        for (const QString &name : snapshot(m_folder).keys()) {
            if (!m_files.contains(name))
                QFile::remove(m_folder + QLatin1Char('/') + name);
        }
        QStringList made = folders();
        std::sort(made.begin(), made.end(), std::greater<>()); // the deepest first
        for (const QString &name : std::as_const(made)) {
            if (!m_folders.contains(name))
                FileOps::DeleteFolder(m_folder + QLatin1Char('/') + name);
        }
        for (const QString &name : m_folders)
            QDir().mkpath(m_folder + QLatin1Char('/') + name);
        for (auto it = m_files.begin(); it != m_files.end(); ++it)
            writeBytes(m_folder + QLatin1Char('/') + it.key(), it.value());
    }

private:
    QStringList folders() const
    {
        QStringList out;
        QDirIterator it(m_folder, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(m_folder).relativeFilePath(it.next()));
        return out;
    }

    QString m_folder;
    QMap<QString, QByteArray> m_files;
    QStringList m_folders;
};

// The files of a folder without the temporary files that saves cut short by a kill leave beside
// their files ("<name>.<random>.tmp"), which the next start removes.
inline QMap<QString, QByteArray> withoutSaveLeftovers(QMap<QString, QByteArray> files)
{
    static const QRegularExpression leftOver(QStringLiteral("\\.[0-9a-z]+\\.tmp$"));
    for (const QString &name : files.keys()) {
        if (leftOver.match(name).hasMatch())
            files.remove(name);
    }
    return files;
}
