#include "TestSupport.h"

#include "FileReads.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace {

const QByteArray Table = "header\r\nrow\r\n";

// What stands at the path of a file of the base; made by plant() in an empty folder.
enum class Thing { RegularFile, Nothing, LinkToFile, DanglingLink, NamedPipe, LinkToDevice, Folder, HugeFile };

struct Planted
{
    const char *name;
    Thing thing;
    bool found;   // read as the file's bytes
    bool refused; // an error naming the file (otherwise a missing file, no error)
    const char *reason;
};

const Planted PlantedThings[] = {
    {"regular file", Thing::RegularFile, true, false, ""},
    {"nothing", Thing::Nothing, false, false, ""},
    {"link to a file", Thing::LinkToFile, false, true, "символическая ссылка"},
    {"dangling link", Thing::DanglingLink, false, true, "символическая ссылка"},
    {"named pipe", Thing::NamedPipe, false, true, "не обычный файл"},
    {"link to an endless device", Thing::LinkToDevice, false, true, "символическая ссылка"},
    {"folder", Thing::Folder, false, true, "не обычный файл"},
    {"file past the size bound", Thing::HugeFile, false, true, "слишком велик"},
};

// Plants the thing at path; `outside` is a file beyond the base a link may point to.
void plant(Thing thing, const QString &path, const QString &outside)
{
    const QByteArray name = QFile::encodeName(path);
    switch (thing) {
    case Thing::RegularFile:
        writeBytes(path, Table);
        break;
    case Thing::Nothing:
        break;
    case Thing::LinkToFile:
        writeBytes(outside, Table);
        ASSERT_TRUE(QFile::link(outside, path));
        break;
    case Thing::DanglingLink:
        ASSERT_TRUE(QFile::link(outside + QStringLiteral(".gone"), path));
        break;
    case Thing::NamedPipe:
        ASSERT_EQ(::mkfifo(name.constData(), 0644), 0);
        break;
    case Thing::LinkToDevice:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        break;
    case Thing::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Thing::HugeFile: {
        // Sparse: takes no room on the disk, but claims more than any file of a base may hold.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(RegularFile::DefaultLimit + 1));
        break;
    }
    }
}

// What a reader made of the path.
struct Outcome
{
    bool found = false;
    QByteArray bytes;
    Error failure;
};

const std::pair<const char *, std::function<Outcome(const QString &)>> Readers[] = {
    {"RegularFile::read", [](const QString &path) {
         RegularFile::Contents c = RegularFile::read(path);
         return Outcome{c.found, c.bytes, c.failure};
     }},
    {"FileReads", [](const QString &path) {
         FileReads reads;
         const FileReads::File &f = reads.read(path);
         return Outcome{f.found, f.bytes.toByteArray(), f.failure};
     }},
    {"TextLines::read", [](const QString &path) {
         Outcome o;
         const TextLines::Read read = TextLines::read(path);
         o.found = read.isFound();
         o.failure = read.failure();
         if (read.isFound())
             o.bytes = TextLines::encodeLines(read.lines());
         return o;
     }},
    {"TableFile::LoadTableIfExists", [](const QString &path) {
         StringGrid grid;
         Outcome o;
         o.found = TableFile::LoadTableIfExists(path, grid, &o.failure);
         if (o.found)
             o.bytes = Table;
         return o;
     }},
};

} // namespace

// Every reader of the files of a base reads a regular file and nothing else: a link is not
// followed, a pipe does not keep the open waiting (the test returns), a device or a huge file
// fills no memory. What is refused is named with the reason; a missing file is no error.
TEST(RegularFile, EveryReaderReadsRegularFilesOnly)
{
    for (const Planted &p : PlantedThings) {
        for (const auto &[reader, read] : Readers) {
            SCOPED_TRACE(std::string(p.name) + " read by " + reader);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("Котельная.dat"));
            plant(p.thing, path, dir.filePath(QStringLiteral("outside.txt")));

            const Outcome o = read(path);

            EXPECT_EQ(o.found, p.found);
            if (p.found) {
                EXPECT_EQ(o.bytes, Table);
            }
            ASSERT_EQ(bool(o.failure), p.refused) << o.failure.value_or(QString()).toStdString();
            if (p.refused) {
                const QString said = QStringLiteral(" файл %1: ").arg(QDir::toNativeSeparators(path));
                EXPECT_TRUE(o.failure->startsWith(QStringLiteral("Не удалось открыть") + said)
                            || o.failure->startsWith(QStringLiteral("Не удалось прочитать") + said))
                    << o.failure->toStdString();
                EXPECT_TRUE(o.failure->contains(QString::fromUtf8(p.reason))) << o.failure->toStdString();
            }
        }
    }
}

// The bound holds however the file came to be longer: a file of exactly the bound is read, one
// byte more is refused.
TEST(RegularFile, ReadStopsAtTheBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Object.bin"));
    writeBytes(path, "0123456789");
    EXPECT_TRUE(RegularFile::read(path, 10).found);
    const RegularFile::Contents over = RegularFile::read(path, 9);
    EXPECT_FALSE(over.found);
    EXPECT_TRUE(over.bytes.isEmpty());
    ASSERT_TRUE(over.failure);
    EXPECT_TRUE(over.failure->contains(QStringLiteral("слишком велик"))) << over.failure->toStdString();
}

// Nothing is written or appended through a link or into a pipe or device that stands where a file
// of the base belongs: the save is refused by name, what the link points to stays as it was, and
// the link stays a link.
TEST(RegularFile, SavesRefuseWhatIsNoRegularFile)
{
    const std::pair<const char *, std::function<Error(const QString &)>> saves[] = {
        {"write", [](const QString &path) { return SaveFile::write(path, "planted\r\n"); }},
        {"owner-only write", [](const QString &path) { return SaveFile::write(path, "planted\r\n", SaveFile::Access::OwnerOnly); }},
        {"append to an existing file", [](const QString &path) { return SaveFile::append(path, "planted\r\n", true); }},
        {"append", [](const QString &path) { return SaveFile::append(path, "planted\r\n", false); }},
    };
    const Thing things[] = {Thing::LinkToFile, Thing::DanglingLink, Thing::NamedPipe, Thing::LinkToDevice};
    for (const Thing thing : things) {
        for (const auto &[save, run] : saves) {
            SCOPED_TRACE(std::string(save) + " over " + PlantedThings[int(thing)].name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("History.dat"));
            const QString outside = dir.filePath(QStringLiteral("outside.txt"));
            plant(thing, path, outside);
            struct stat before;
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &before), 0);

            const Error e = run(path);

            ASSERT_TRUE(e);
            EXPECT_TRUE(e->contains(QDir::toNativeSeparators(path))) << e->toStdString();
            EXPECT_TRUE(e->contains(QStringLiteral("символическая ссылка")) || e->contains(QStringLiteral("не обычный файл")))
                << e->toStdString();
            EXPECT_EQ(QFileInfo::exists(outside) ? readBytes(outside) : QByteArray(), thing == Thing::LinkToFile ? Table : QByteArray());
            EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral(".gone")));
            struct stat after;
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                      thing == Thing::LinkToFile ? 2 : 1);
        }
    }
}

namespace {

// Counts the syncs, telling a file's from its folder's, and fails those it is told to.
class SyncCounter : public SaveFile::FileLayer
{
public:
    int fileSyncs = 0;
    int folderSyncs = 0;
    int fileSystemSyncs = 0;
    int failFileSync = 0; // errno for a file's sync
    int failFileSystemSync = 0;

    int openAt(int dir, const char *path, int flags, mode_t mode) override
    {
        const int fd = FileLayer::openAt(dir, path, flags, mode);
        if (fd >= 0)
            m_folder[fd] = (flags & O_DIRECTORY) != 0;
        return fd;
    }
    int sync(int fd) override
    {
        if (m_folder.value(fd)) {
            ++folderSyncs;
            return 0;
        }
        ++fileSyncs;
        if (failFileSync) {
            errno = failFileSync;
            return -1;
        }
        return 0;
    }
    int syncFileSystem(int) override
    {
        ++fileSystemSyncs;
        if (failFileSystemSync) {
            errno = failFileSystemSync;
            return -1;
        }
        return 0;
    }

private:
    QHash<int, bool> m_folder;
};

} // namespace

// Every change is on the disk before the helper answers: the file's bytes, and the folder entry
// that a new name, a rename or a removal changed. The batch barrier is the one file system sync.
TEST(SaveFile, EachChangeIsSyncedWithItsFolderWhereItsNameChanged)
{
    struct Case
    {
        const char *name;
        bool fileThere;
        std::function<Error(const QString &path)> run;
        int fileSyncs, folderSyncs, fileSystemSyncs;
    };
    const Case cases[] = {
        {"write", true, [](const QString &p) { return SaveFile::write(p, "new\r\n"); }, 1, 1, 0},
        {"append", true, [](const QString &p) { return SaveFile::append(p, "line\r\n", true); }, 1, 0, 0},
        {"append making the file", false, [](const QString &p) { return SaveFile::append(p, "line\r\n", false); }, 1, 1, 0},
        {"create new", false, [](const QString &p) { return SaveFile::createNew(p, "lock\r\n").error; }, 1, 1, 0},
        {"remove", true, [](const QString &p) { return SaveFile::remove(p); }, 0, 1, 0},
        {"remove a missing file", false, [](const QString &p) { return SaveFile::remove(p); }, 0, 0, 0},
        {"batch barrier", false, [](const QString &p) { return SaveFile::syncFolder(QFileInfo(p).path()); }, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("History.dat"));
        if (c.fileThere)
            writeBytes(path, "old\r\n");
        SyncCounter disk;
        SaveFile::ScopedFileLayer use(disk);

        EXPECT_FALSE(c.run(path));

        EXPECT_EQ(disk.fileSyncs, c.fileSyncs);
        EXPECT_EQ(disk.folderSyncs, c.folderSyncs);
        EXPECT_EQ(disk.fileSystemSyncs, c.fileSystemSyncs);
    }
}

// A sync that fails is a failed change: the appended line is taken back, the barrier names the
// folder.
TEST(SaveFile, FailedSyncIsReported)
{
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("History.dat"));
    writeBytes(journal, "old\r\n");
    SyncCounter disk;
    disk.failFileSync = EIO;
    disk.failFileSystemSync = EIO;
    SaveFile::ScopedFileLayer use(disk);

    const Error appended = SaveFile::append(journal, "line\r\n", true);
    ASSERT_TRUE(appended);
    EXPECT_TRUE(appended->contains(QStringLiteral("Ошибка ввода-вывода"))) << appended->toStdString();
    EXPECT_EQ(readBytes(journal), "old\r\n");

    const Error barrier = SaveFile::syncFolder(dir.path());
    ASSERT_TRUE(barrier);
    EXPECT_TRUE(barrier->contains(QDir::toNativeSeparators(dir.path()))) << barrier->toStdString();
}

namespace {

// Counts the bytes the reads hand over.
class CountingReads : public SaveFile::FileLayer
{
public:
    ssize_t read(int fd, void *data, size_t size) override
    {
        const ssize_t n = FileLayer::read(fd, data, size);
        if (n > 0)
            bytes += n;
        return n;
    }
    qint64 bytes = 0;

private:
    SaveFile::ScopedFileLayer m_use{*this};
};

} // namespace

// A file of which only the first line is used (the lock of a base) is read no further than a
// small bound, whatever it holds after that line; a file read whole for its lines is refused when
// they are more than a list holds, instead of taking a string for each of millions of line ends.
TEST(TextLines, LinesOfAFileStayWithinTheirBounds)
{
    QTemporaryDir dir;
    const QString busy = dir.filePath(QStringLiteral("Busy.txt"));
    writeBytes(busy, cp1251(QStringLiteral("С базой работает ПК-1\r\n")) + QByteArray(8 << 20, '\n'));
    {
        CountingReads counting;
        EXPECT_EQ(TextLines::readSmall(busy).line(0), QStringLiteral("С базой работает ПК-1"));
        EXPECT_LE(counting.bytes, TextLines::SmallFileBound + 1);
    }
    writeBytes(busy, QByteArray(3 << 20, 'x'));
    EXPECT_EQ(TextLines::readSmall(busy).line(0).size(), TextLines::SmallFileBound) << "a line past the bound comes cut";

    const QString list = dir.filePath(QStringLiteral("Object.bin"));
    const struct {
        qsizetype lineEnds;
        bool read;
    } cases[] = {{TextLines::MaxLines, true}, {TextLines::MaxLines + 1, false}};
    for (const auto &c : cases) {
        writeBytes(list, QByteArray(c.lineEnds, '\n'));
        const TextLines::Read read = TextLines::read(list);
        EXPECT_EQ(read.isFound(), c.read) << c.lineEnds;
        if (read.isFound()) {
            EXPECT_EQ(read.lines().size(), c.lineEnds);
        } else {
            EXPECT_TRUE(read.failure()->contains(QDir::toNativeSeparators(list))) << read.failure()->toStdString();
        }
    }
}
