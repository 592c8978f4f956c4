#include "TestSupport.h"

#include "FileOps.h"
#include "Folder.h"
#include "SaveFile.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// A disk and a folder that fail on cue: the disk fills after `room` more bytes (the one write
// that hits the end fails, later ones fit again, as after the program freed space by cutting a
// file back), the sync or the rename fails with the given errno, new files cannot be made.
class FaultyDisk : public SaveFile::FileLayer
{
public:
    qint64 room = -1; // unlimited
    int syncError = 0;
    int renameError = 0;
    int createError = 0;
    int linkError = 0;
    int renames = 0;
    qint64 readable = -1; // bytes reads return before they fail with EIO; unlimited when -1

    int openAt(int dir, const char *path, int flags, mode_t mode) override
    {
        if (createError && (flags & O_EXCL)) {
            errno = createError;
            return -1;
        }
        return FileLayer::openAt(dir, path, flags, mode);
    }
    ssize_t read(int fd, void *data, size_t size) override
    {
        if (readable < 0)
            return FileLayer::read(fd, data, size);
        if (readable == 0) {
            errno = EIO;
            return -1;
        }
        const ssize_t n = FileLayer::read(fd, data, std::min(size, size_t(readable)));
        if (n > 0)
            readable -= n;
        return n;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (room < 0)
            return FileLayer::write(fd, data, size);
        if (room == 0) {
            room = -1;
            errno = ENOSPC;
            return -1;
        }
        const size_t fits = std::min(size, size_t(room));
        room -= qint64(fits);
        return FileLayer::write(fd, data, fits);
    }
    int sync(int fd) override
    {
        if (syncError) {
            errno = syncError;
            return -1;
        }
        return FileLayer::sync(fd);
    }
    int renameAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        ++renames;
        if (renameError) {
            errno = renameError;
            return -1;
        }
        return FileLayer::renameAt(fromDir, from, toDir, to);
    }
    int linkAt(int fromDir, const char *from, int toDir, const char *to) override
    {
        if (linkError) {
            errno = linkError;
            return -1;
        }
        return FileLayer::linkAt(fromDir, from, toDir, to);
    }
};

const QByteArray OldBytes = "header\r\nold row\r\n";
const QByteArray NewBytes = "header\r\nold row\r\nnew row that does not fit\r\n";

} // namespace

struct FailedSaveCase
{
    const char *name;
    qint64 room;
    int syncError;
    int renameError;
    const char *reason;
};

class SaveFailure : public ::testing::TestWithParam<FailedSaveCase>
{
};

// Whatever step fails, the old file stays whole, no temporary file is left and the error names
// the file and the reason.
TEST_P(SaveFailure, KeepsOldFileAndNamesFileAndReason)
{
    const FailedSaveCase &c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Приборы КИП и А СКЛАД.dat"));
    writeBytes(file, OldBytes);
    FaultyDisk disk;
    disk.room = c.room;
    disk.syncError = c.syncError;
    disk.renameError = c.renameError;
    SaveFile::ScopedFileLayer use(disk);

    const Error e = SaveFile::write(file, NewBytes);

    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(file))) << e->toStdString();
    EXPECT_TRUE(e->contains(QString::fromUtf8(c.reason))) << e->toStdString();
    EXPECT_EQ(readBytes(file), OldBytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Приборы КИП и А СКЛАД.dat")});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFailure,
    ::testing::Values(FailedSaveCase{"disk_full_in_the_last_row", 20, 0, 0, "Недостаточно места на диске"},
                      FailedSaveCase{"disk_full_at_once", 0, 0, 0, "Недостаточно места на диске"},
                      FailedSaveCase{"sync_fails", -1, EIO, 0, "Ошибка ввода-вывода"},
                      FailedSaveCase{"rename_refused_then_disk_full", 20, 0, EACCES, "Недостаточно места на диске"}),
    [](const auto &info) { return std::string(info.param.name); });

// Writing in place needs the old bytes first, to put them back should the new ones not fit: when
// they cannot be read whole, nothing is written (a part of them put back would cut the table).
TEST(SaveFile, InPlaceWriteWhoseOldBytesCannotBeReadWritesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Приборы КИП и А СКЛАД.dat"));
    QByteArray old;
    for (int i = 0; old.size() < 200000; ++i)
        old += "row " + QByteArray::number(i) + "\r\n";
    writeBytes(file, old);
    FaultyDisk disk;
    disk.renameError = EACCES;
    disk.readable = 65536;
    SaveFile::ScopedFileLayer use(disk);

    const Error e = SaveFile::write(file, NewBytes);

    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(file))) << e->toStdString();
    EXPECT_TRUE(e->contains(QStringLiteral("не изменён"))) << e->toStdString();
    EXPECT_EQ(readBytes(file), old);
}

// Folders of cloud drives may refuse the temporary file or the rename; the file is then written
// in place, and nothing else is left in the folder.
TEST(SaveFile, WritesInPlaceWhereFolderRefusesTemporaryFileOrRename)
{
    for (const bool refuseTemporary : {false, true}) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Object.bin"));
        writeBytes(file, OldBytes);
        FaultyDisk disk;
        (refuseTemporary ? disk.createError : disk.renameError) = EACCES;
        SaveFile::ScopedFileLayer use(disk);

        EXPECT_FALSE(SaveFile::write(file, "short\r\n"));
        EXPECT_EQ(readBytes(file), QByteArray("short\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Object.bin")});
    }
}

// A file that holds a password is readable by its owner alone on every path of the write: new,
// replacing a file that anyone could read, and written in place where the folder refuses the
// temporary file or the rename. No byte is written while others could read the file.
TEST(SaveFile, OwnerOnlyFilesStayOwnerOnlyOnEveryPath)
{
    struct WatchedDisk : FaultyDisk
    {
        QList<mode_t> modesAtWrite;
        ssize_t write(int fd, const void *data, size_t size) override
        {
            struct stat st;
            ::fstat(fd, &st);
            modesAtWrite.append(st.st_mode & 0777);
            return FaultyDisk::write(fd, data, size);
        }
    };
    const struct
    {
        const char *what;
        bool existed;
        bool refuseTemporary, refuseRename;
    } cases[] = {
        {"new file", false, false, false},
        {"file anyone could read", true, false, false},
        {"in place, temporary file refused", true, true, false},
        {"in place, rename refused", true, false, true},
        {"new file in place", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("SetFTP.txt"));
        if (c.existed) {
            writeBytes(file, OldBytes);
            ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        WatchedDisk disk;
        disk.createError = c.refuseTemporary ? EACCES : 0;
        disk.renameError = c.refuseRename ? EACCES : 0;
        SaveFile::ScopedFileLayer use(disk);

        EXPECT_EQ(SaveFile::write(file, "secret\r\n", SaveFile::Access::OwnerOnly), std::nullopt);
        EXPECT_EQ(readBytes(file), QByteArray("secret\r\n"));
        EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_FALSE(disk.modesAtWrite.isEmpty());
        for (const mode_t mode : disk.modesAtWrite)
            EXPECT_EQ(mode, mode_t(0600));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("SetFTP.txt")});
    }
}

TEST(SaveFile, MissingFolderIsNotMade)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("gone/Guard.cat"));
    const Error e = SaveFile::write(file, "x");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(file))) << e->toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
}

TEST(SaveFile, AppendNeverMakesAMissingFileItMustFind)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("History.dat"));
    const Error e = SaveFile::append(journal, "record\r\n", true);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(journal))) << e->toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal));

    EXPECT_FALSE(SaveFile::append(journal, "record\r\n", false));
    EXPECT_EQ(readBytes(journal), QByteArray("record\r\n"));
}

// Appends are lines: one after a last line without its end must not run into it, and one after
// a line end of any of the three kinds adds no empty line.
TEST(SaveFile, AppendKeepsTheLinesApart)
{
    const struct
    {
        const char *name;
        QByteArray before, after;
    } cases[] = {
        {"NoLineEnd", "T-1\r\nT-2", "T-1\r\nT-2\r\nX-5\r\n"},
        {"CrLf", "T-2\r\n", "T-2\r\nX-5\r\n"},
        {"LfAlone", "T-2\n", "T-2\nX-5\r\n"},
        {"CrAlone", "T-2\r", "T-2\rX-5\r\n"},
        {"EmptyFile", "", "X-5\r\n"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("NumberFaq.bin"));
    for (const auto &c : cases) {
        writeBytes(file, c.before);
        EXPECT_FALSE(SaveFile::append(file, "X-5\r\n", true)) << c.name;
        EXPECT_EQ(readBytes(file), c.after) << c.name;
    }
}

TEST(SaveFile, AppendCutOffByFullDiskLeavesNoTornLine)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("History.dat"));
    writeBytes(journal, OldBytes);
    FaultyDisk disk;
    disk.room = 5;
    SaveFile::ScopedFileLayer use(disk);

    const Error e = SaveFile::append(journal, "a record longer than the room left\r\n", true);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QStringLiteral("Недостаточно места на диске"))) << e->toStdString();
    EXPECT_EQ(readBytes(journal), OldBytes);
}

// The same on a real file system that is full: a small tmpfs, where root may mount one.
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_mount = m_dir.filePath(QStringLiteral("disk"));
        QDir().mkpath(m_mount);
        if (::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here";
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount(QFile::encodeName(m_mount).constData());
    }
    // Fills the disk until `left` bytes or fewer stay free.
    void fillUpTo(qint64 left)
    {
        QFile filler(m_mount + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        filler.close();
        // Give back what the tables below should find free.
        filler.resize(qMax<qint64>(0, filler.size() - left));
    }

    QTemporaryDir m_dir;
    QString m_mount;
    bool m_mounted = false;
};

TEST_F(FullDisk, TableThatNoLongerFitsKeepsItsOldFile)
{
    const QString file = m_mount + QStringLiteral("/Приборы КИП и А СКЛАД.dat");
    StringGrid grid(14, 40);
    for (int r = 1; r < 39; ++r)
        grid.setCells(1, r, QStringLiteral("Манометр показывающий №%1").arg(r));
    ASSERT_FALSE(TableFile::SaveGridToFile(file, grid));
    const QByteArray old = readBytes(file);
    fillUpTo(4096);

    grid.setRowCount(200);
    for (int r = 39; r < 199; ++r)
        grid.setCells(1, r, QStringLiteral("Термометр сопротивления №%1").arg(r));
    const Error e = TableFile::SaveGridToFile(file, grid);

    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QStringLiteral("Недостаточно места на диске"))) << e->toStdString();
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(QDir(m_mount).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The exclusive create: the file appears whole under its name or not at all, also where the
// folder has no hard links, and a name already taken is left as it was.
TEST(SaveFileCreateNew, MakesTheWholeFileOnceOrFindsItTaken)
{
    const struct {
        const char *name;
        bool taken;
        int linkError;
        SaveFile::Created created;
    } cases[] = {
        {"free name", false, 0, SaveFile::Created::Yes},
        {"taken name", true, 0, SaveFile::Created::Exists},
        {"no hard links in the folder", false, EPERM, SaveFile::Created::Yes},
        {"no hard links, taken name", true, EPERM, SaveFile::Created::Exists},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Busy.txt"));
        if (c.taken)
            writeBytes(file, OldBytes);
        FaultyDisk disk;
        disk.linkError = c.linkError;
        SaveFile::ScopedFileLayer use(disk);

        const SaveFile::CreateResult made = SaveFile::createNew(file, NewBytes);

        EXPECT_FALSE(made.error) << c.name;
        EXPECT_EQ(made.created, c.created) << c.name;
        EXPECT_EQ(readBytes(file), c.taken ? OldBytes : NewBytes) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Busy.txt")}) << c.name;
    }
}

namespace {

// Refuses renames (so saves write in place, as in a synced folder) and ends the process half-way
// through the n-th large write, as a kill or a power cut would.
class DyingInPlace : public SaveFile::FileLayer
{
public:
    int dieAtLargeWrite = 0;
    int largeWrites = 0;

    int renameAt(int, const char *, int, const char *) override
    {
        errno = EACCES;
        return -1;
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (size > 10000 && ++largeWrites == dieAtLargeWrite) {
            FileLayer::write(fd, data, size / 2);
            ::_exit(0);
        }
        return FileLayer::write(fd, data, size);
    }
};

} // namespace

// A save written in place and cut off in the middle (the side file of the new bytes, or the table
// itself) leaves, once the next start has finished it, the old table or the new one, never a
// table with rows of both.
TEST(SaveFile, InPlaceWriteKilledHalfwayIsFinishedAtTheNextStart)
{
    QByteArray old, fresh;
    for (int i = 0; old.size() < 200000; ++i)
        old += "old row " + QByteArray::number(i) + "\r\n";
    for (int i = 0; fresh.size() < 150000; ++i)
        fresh += "new row " + QByteArray::number(i) + "\r\n";
    const struct {
        int dieAt;
        bool finishedNew;
    } cases[] = {{2, false}, {3, true}}; // the first large write is the temporary file the folder will not rename
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dieAt);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Приборы КИП и А СКЛАД.dat"));
        writeBytes(file, old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DyingInPlace disk;
            disk.dieAtLargeWrite = c.dieAt;
            SaveFile::ScopedFileLayer use(disk);
            (void)SaveFile::write(file, fresh);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "the save ended before the chosen write";

        EXPECT_FALSE(SaveFile::finishPending(dir.path()));

        EXPECT_EQ(readBytes(file), c.finishedNew ? fresh : old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Приборы КИП и А СКЛАД.dat")});
    }
}

// A file made in the place of another (a save) or as a copy of one belongs to its maker's group,
// which may let people in whom the original kept out. Where the maker may give it the original's
// group (root may), it has that group; otherwise its group gets no more than everyone else.
TEST(SaveFile, NewFileInThePlaceOrAsACopyOfAnotherLetsNoOtherGroupIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user and to give a file another group";
    constexpr gid_t Stranger = 4242;
    constexpr uid_t Nobody = 65534;
    const struct {
        const char *what;
        bool asNobody;
        bool copy;
        gid_t expectedGroup;
        mode_t expectedMode;
    } cases[] = {
        {"root saves", false, false, Stranger, 0664},
        {"root copies", false, true, Stranger, 0664},
        {"another user saves", true, false, Nobody, 0644},
        {"another user copies", true, true, Nobody, 0644},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        const QString file = dir.filePath(QStringLiteral("Guard.cat"));
        writeBytes(file, "secret\r\n");
        const QByteArray native = QFile::encodeName(file);
        ASSERT_EQ(::chown(native.constData(), 0, c.asNobody ? 0 : Stranger), 0);
        ASSERT_EQ(::chmod(native.constData(), 0664), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::umask(0); // nothing narrows what the program gives
            if (c.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
                ::_exit(2);
            bool ok = false;
            if (c.copy) {
                const Folder folder = Folder::open(dir.path());
                ok = !FileOps::copyFile(folder, "Guard.cat", folder, "Copy.cat", false).error;
            } else {
                ok = !SaveFile::write(file, "new secret\r\n");
            }
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save or copy failed";
        struct stat made;
        ASSERT_EQ(::stat(QFile::encodeName(c.copy ? dir.filePath(QStringLiteral("Copy.cat")) : file).constData(), &made), 0);
        EXPECT_EQ(made.st_gid, c.expectedGroup);
        EXPECT_EQ(made.st_mode & 07777, c.expectedMode);
    }
}
