#pragma once

#include "TestSupport.h"

#include "FileOps.h"
#include "FileTransaction.h"
#include "SaveFile.h"
#include "Session.h"
#include "StartUpTidyUp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>

#include <cerrno>
#include <fcntl.h>

// A disk that gives way at the program's n-th change of a file or folder (an open for writing, a
// write, a cut, a rename, a link, a removal, a new folder), counted from 1 while this object lives;
// it is the layer in use meanwhile.
// - Count: nothing fails; changes() tells how many changes a command makes.
// - Kill: that change and every later one fail without touching the disk, syncs too, as if the
//   program had died right before it; reads still work, so the rest of the dead program's
//   command runs without effect.
// - FailOnce: that change alone fails as on a full disk, and the rest go on.
// - Full: from that change on nothing can be written or made, as on a full disk, while removals,
//   renames and cuts still work, so the program's own way back can run.
// Syncs are not made (they change nothing a test sees).
class DiskFaults : public SaveFile::FileLayer
{
public:
    enum class Mode { Count, Kill, FailOnce, Full };

    explicit DiskFaults(Mode mode, int at = 0)
        : m_mode(mode)
        , m_at(at)
        , m_use(*this)
    {
    }
    int changes() const { return m_changes; }
    // Whether the command got as far as the n-th change.
    bool reached() const { return m_mode != Mode::Count && m_changes >= m_at; }
    // Whether a change was not made.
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
    int sync(int) override { return dead() ? fail(EIO) : 0; }
    int syncFileSystem(int) override { return dead() ? fail(EIO) : 0; }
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
    bool dead() const { return m_mode == Mode::Kill && m_changes >= m_at; }
    static int fail(int error)
    {
        errno = error;
        return -1;
    }
    // Counts the change; true when it is not made (errno set). `grows`: it needs room on the disk.
    bool refused(bool grows)
    {
        ++m_changes;
        bool refuse = false;
        switch (m_mode) {
        case Mode::Count:
            break;
        case Mode::Kill:
            refuse = m_changes >= m_at;
            break;
        case Mode::FailOnce:
            refuse = m_changes == m_at;
            break;
        case Mode::Full:
            refuse = grows && m_changes >= m_at;
            break;
        }
        if (refuse) {
            fail(m_mode == Mode::Kill ? EIO : ENOSPC);
            m_refused = true;
        }
        return refuse;
    }

    Mode m_mode;
    int m_at;
    int m_changes = 0;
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

// One run of a command under a disk fault, as atEveryChange makes them.
struct FaultRun
{
    DiskFaults::Mode mode;
    bool refused; // some change was not made
};

// Runs a command under each of the disk faults, at its first change, then at each later one in
// turn, until the command no longer gets that far. Before each run `reset` puts back what the
// command starts from; after it `check` looks at what the run left, on a sound disk again, with
// the fault named in the test's trace. Answers how many runs there were.
inline int atEveryChange(std::initializer_list<DiskFaults::Mode> modes, const std::function<void()> &reset,
                         const std::function<void()> &command, const std::function<void(const FaultRun &)> &check)
{
    int runs = 0;
    for (const DiskFaults::Mode mode : modes) {
        for (int at = 1;; ++at) {
            const char *fault = mode == DiskFaults::Mode::Kill       ? "killed"
                                : mode == DiskFaults::Mode::FailOnce ? "failed"
                                : mode == DiskFaults::Mode::Full     ? "disk full"
                                                                     : "counted";
            SCOPED_TRACE(std::string(fault) + " at change " + std::to_string(at));
            reset();
            FaultRun run{mode, false};
            {
                const DiskFaults disk(mode, at);
                command();
                if (!disk.reached())
                    break;
                run.refused = disk.refusedAny();
            }
            ++runs;
            check(run);
        }
    }
    return runs;
}

// The same for the steps of the command's FileTransaction: each step in turn meets the fault
// alone. Answers how many steps the command reached.
inline int atEveryTransactionStep(FileTransaction::Fault fault, const std::function<void()> &reset,
                                  const std::function<void()> &command, const std::function<void()> &check)
{
    for (int step = 1;; ++step) {
        SCOPED_TRACE(std::string(fault == FileTransaction::Fault::Crash ? "crash" : "failure") + " at step "
                     + std::to_string(step));
        reset();
        {
            const TransactionFaults faults(step, fault);
            command();
            if (!faults.reached(step))
                return step - 1;
        }
        check();
    }
}

// What the next start puts right in the selected base before the window shows, and the deletion
// of leftovers it starts once it shows, over; the failures it would show.
inline QStringList nextStartRepairs(const Session &session)
{
    StartUpTidyUp tidyUp;
    const QStringList failures = tidyUp.prepare(session);
    tidyUp.start();
    tidyUp.wait();
    return failures;
}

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
