#include "TestSupport.h"

#include "BaseController.h"
#include "BaseSelection.h"
#include "FileOps.h"
#include "Folder.h"
#include "Form1.h"
#include "StartUpTidyUp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

bool standsThere(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

// What killed runs (or others) left in a base: hidden copies and replaced folders, the temporary
// files of killed saves. The start shows the window first and deletes them afterwards, in the
// background; a run that may not write the base deletes nothing. Only the save helper's own
// temporary files go: a user's file, a folder or a link that merely looks like one stays. In the
// program folder and the bases folder, which other runs write without a lock, only those long
// untouched go: a younger one may be a save under way.
TEST(TidyUp, LeftoversGoOnlyOnceTheWindowIsShown)
{
    for (const bool heldByOther : {false, true}) {
        SCOPED_TRACE(heldByOther);
        TempProgram p;
        const QString dbf = p.makeBase();
        const QString base = p.path(QStringLiteral("Bases/Test/"));
        const QString part = base + QStringLiteral("BackUp/.01.03.2024 - 08.00.00.part");
        for (int i = 0; i < 50; ++i)
            writeBytes(part + QStringLiteral("/%1.dat").arg(i), "left over");
        writeBytes(part + QStringLiteral("/Вложенная/ещё/1.dat"), "left over");
        writeBytes(base + QStringLiteral(".DBF.restore/Guard.cat"), "a copy that never took its place");
        writeBytes(base + QStringLiteral(".DBF.old-000001/Guard.cat"), "replaced, its place is taken");
        writeBytes(base + QStringLiteral(".DBF.replacing.2k.tmp"), "a record cut short");
        const QStringList leftovers = {
            part, base + QStringLiteral(".DBF.restore"), base + QStringLiteral(".DBF.old-000001"),
            base + QStringLiteral(".DBF.replacing.2k.tmp"),
            dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat.1kz7qv.tmp"), dbf + QStringLiteral("Transaction.tmp.0.tmp")};
        for (const QString &temp : leftovers.mid(4))
            writeBytes(temp, "killed save");
        const QDateTime now = p.session.clock().now();
        const QStringList shared = {p.path(QStringLiteral("Localis.txt.3b.tmp")),
                                    p.path(QStringLiteral("Bases/L_BaseList.txt.9z.tmp")),
                                    p.path(QStringLiteral("Bases/.Старая.deleted.txt.1k.tmp"))};
        for (const QString &temp : shared)
            ASSERT_TRUE(writeBytesWrittenAt(temp, "killed save", now.addSecs(-2 * 3600)));
        const QStringList underWay = {p.path(QStringLiteral("Localis.txt.4c.tmp")),
                                      p.path(QStringLiteral("Bases/L_BaseList.txt.8y.tmp"))};
        for (const QString &temp : underWay)
            ASSERT_TRUE(writeBytesWrittenAt(temp, "a save under way", now.addSecs(-10 * 60)));
        const QString outside = p.path(QStringLiteral("outside.txt"));
        writeBytes(outside, "not the program's");
        const QStringList lookAlikes = {dbf + QStringLiteral("Отчет.tmp"), dbf + QStringLiteral("Отчет.K3.tmp"),
                                        dbf + QStringLiteral("Отчет.01.tmp"), dbf + QStringLiteral("Отчет.k3x9.tmp.bak"),
                                        dbf + QStringLiteral("Object.bin.5p.tmp"), dbf + QStringLiteral("Year.bin.7q.tmp"),
                                        base + QStringLiteral("Заметки.3a.tmp")};
        for (const QString &file : {lookAlikes[0], lookAlikes[1], lookAlikes[2], lookAlikes[3], lookAlikes[6]})
            writeBytes(file, "the user's");
        ASSERT_TRUE(QDir().mkpath(lookAlikes[4])); // a folder
        ASSERT_TRUE(QFile::link(outside, lookAlikes[5]));
        if (heldByOther)
            writeBytes(base + QStringLiteral("Busy.txt"), crlfLines({QStringLiteral("С базой работает OTHER petrov")}));

        Form1 w(p.session);
        w.FormCreate();
        QCoreApplication::processEvents();
        for (const QString &left : leftovers)
            EXPECT_TRUE(standsThere(left)) << left.toStdString();
        EXPECT_EQ(QDir(part).count(), 2 + 51u);

        w.show();
        w.findChild<BaseController *>()->awaitTidyUp();
        for (const QString &left : leftovers + shared)
            EXPECT_EQ(standsThere(left), heldByOther) << left.toStdString();
        for (const QString &kept : lookAlikes + underWay)
            EXPECT_TRUE(standsThere(kept)) << kept.toStdString();
        EXPECT_EQ(readBytes(outside), "not the program's");
        EXPECT_EQ(p.session.readOnly(), heldByOther);
    }
}

namespace {

// Holds the deletion at its first removal until the test lets it go.
class HeldAtFirstRemoval : public SaveFile::FileLayer
{
public:
    int unlinkAt(int dir, const char *name, int flags) override
    {
        {
            std::unique_lock lock(m_mutex);
            if (!m_reached) {
                m_reached = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
            }
        }
        return FileLayer::unlinkAt(dir, name, flags);
    }
    void awaitReached()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reached = false, m_released = false;
};

} // namespace

// The run may end while the tidy-up deletes: it stops at the next entry, and the next start
// deletes the rest.
TEST(TidyUp, RunEndedDuringTheDeletionLeavesTheRestToTheNextStart)
{
    TempProgram p;
    p.makeBase();
    ASSERT_FALSE(BaseSelection::read(p.session));
    const QString part = p.session.BaseDir + QStringLiteral("BackUp/.01.03.2024 - 08.00.00.part");
    for (int i = 0; i < 20; ++i)
        writeBytes(part + QStringLiteral("/%1.dat").arg(i), "left over");
    {
        HeldAtFirstRemoval disk;
        SaveFile::ScopedFileLayer use(disk);
        StartUpTidyUp ending;
        EXPECT_EQ(ending.prepare(p.session), QStringList());
        ending.start();
        disk.awaitReached();
        ending.stop();
        disk.release();
        ending.wait();
    }
    EXPECT_GE(QDir(part).count(), 2 + 19u);

    StartUpTidyUp next;
    EXPECT_EQ(next.prepare(p.session), QStringList());
    next.start();
    next.wait();
    EXPECT_FALSE(standsThere(part));
}

namespace {

// A lower limit of open descriptors for this process while it lives.
struct FewDescriptors
{
    explicit FewDescriptors(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &old);
        struct rlimit lower = old;
        lower.rlim_cur = std::min(limit, old.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lower);
    }
    ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &old); }
    struct rlimit old;
};

// Makes `name` in folder with `depth` folders one inside the other and a file in the last; made by
// descriptors, as its path is far longer than any the system takes whole.
void plantDeepFolder(const QString &folder, const char *name, int depth)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i <= depth; ++i) {
        const char *level = i == 0 ? name : "d";
        ASSERT_EQ(::mkdirat(fd, level, 0700), 0);
        const int next = ::openat(fd, level, O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int file = ::openat(fd, "bottom.dat", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
}

} // namespace

// A folder nested deeper than the descriptors a process may hold (planted, or the end of a
// runaway copy) is removed all the same: by the start's tidy-up and by a deletion that counts its
// entries for the progress.
TEST(TidyUp, FolderDeeperThanTheDescriptorLimitIsRemoved)
{
    constexpr int Depth = 2000; // far past the limit below
    TempProgram p;
    p.makeBase();
    ASSERT_FALSE(BaseSelection::read(p.session));
    const QString backUp = p.session.BaseDir + QStringLiteral("BackUp");
    ASSERT_TRUE(QDir().mkpath(backUp));
    plantDeepFolder(backUp, ".01.03.2024 - 08.00.00.part", Depth);
    plantDeepFolder(backUp, "01.03.2024 - 09.00.00", Depth);
    FewDescriptors few(64);

    StartUpTidyUp tidyUp;
    EXPECT_EQ(tidyUp.prepare(p.session), QStringList());
    tidyUp.start();
    tidyUp.wait();
    EXPECT_FALSE(standsThere(backUp + QStringLiteral("/.01.03.2024 - 08.00.00.part")));

    ProgressLog progress;
    EXPECT_TRUE(FileOps::DeleteFolder(backUp + QStringLiteral("/01.03.2024 - 09.00.00"), progress.stages()(QStringLiteral("Удаление"), Stop::Never)));
    EXPECT_FALSE(standsThere(backUp + QStringLiteral("/01.03.2024 - 09.00.00")));
    ASSERT_FALSE(progress.reports.isEmpty());
    EXPECT_EQ(progress.reports.last().total, Depth + 2); // every level, the file and the folder itself
    EXPECT_EQ(progress.faults(), QString());
}

namespace {

// The names of a folder as stored, sorted.
QList<QByteArray> storedNames(const QString &folder)
{
    std::vector<Folder::Entry> entries;
    Folder::open(folder).list(&entries);
    QList<QByteArray> names;
    for (const Folder::Entry &e : entries)
        names.append(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the folder `name` of parent, by its bytes, with a file in it.
void plantFolder(const QString &parent, const QByteArray &name)
{
    const Folder folder = Folder::make(parent);
    ASSERT_EQ(folder.makeFolder(name), 0);
    ASSERT_FALSE(FileOps::writeNew(folder.enter(name), "Guard.cat", "left over", 0644, false));
}

QByteArray pendingFor(const QByteArray &content)
{
    return content + "\ndravelin-pending " + QByteArray::number(content.size()) + ' '
           + QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex() + '\n';
}

} // namespace

// Leftovers are found by the bytes of their names: a name that is no UTF-8 (made on Windows), or
// holds a control character, goes as any other. No folder moved aside becomes a folder of a name
// of its own choosing: only the base's "DBF" and "Photo" are given one back. The photo folder is
// tidied as the data folder is: temporary files of killed saves go, a write in place cut short is
// finished.
TEST(TidyUp, LeftoversGoWhateverBytesTheirNamesHold)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    ASSERT_FALSE(BaseSelection::read(p.session));
    const QString base = p.session.BaseDir;
    const QString backUp = base + QStringLiteral("BackUp");
    const QString photo = base + QStringLiteral("Photo");
    writeBytes(photo + QStringLiteral("/12345.jpg"), "old photo");
    writeBytes(photo + QStringLiteral("/777.jpg"), "photo");
    writeBytes(backUp + QStringLiteral("/01.03.2024 - 08.00.00/Guard.cat"), "archive");
    const auto baseNames = storedNames(base), backUpNames = storedNames(backUp), dataNames = storedNames(dbf);
    const auto photoNames = storedNames(photo);
    for (const QByteArray &name : {QByteArray(".\xff\xfe.part"), QByteArray(".\xcf\xee.restore"), QByteArray(".DBF\n.old-000002"),
                                   QByteArray(".Photo\t.old-000001"), QByteArray(".Заметки.old-000001")})
        plantFolder(base, name);
    for (const QByteArray &name : {QByteArray(".\xff.part"), QByteArray(".01.03.2024 - 08.00.00\n.old-000001")})
        plantFolder(backUp, name);
    writeBytes(dbf + QStringLiteral("Guard.cat.1kz7qv.tmp"), "killed save");
    writeBytes(photo + QStringLiteral("/12345.jpg.3c.tmp"), "killed save");
    writeBytes(photo + QStringLiteral("/.12345.jpg.pending"), pendingFor("new photo"));
    writeBytes(photo + QStringLiteral("/.777.jpg.pending"), "cut short before the photo was touched");

    StartUpTidyUp tidyUp;
    EXPECT_EQ(tidyUp.prepare(p.session), QStringList());
    tidyUp.start();
    tidyUp.wait();
    EXPECT_EQ(storedNames(base), baseNames);
    EXPECT_EQ(storedNames(backUp), backUpNames);
    EXPECT_EQ(storedNames(dbf), dataNames);
    EXPECT_EQ(storedNames(photo), photoNames);
    EXPECT_EQ(readBytes(photo + QStringLiteral("/12345.jpg")), "new photo");
    EXPECT_EQ(readBytes(photo + QStringLiteral("/777.jpg")), "photo");
}
