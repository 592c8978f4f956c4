#include "TestSupport.h"

#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseSelection.h"
#include "FileOps.h"
#include "Folder.h"
#include "Form1.h"
#include "PhotoStore.h"
#include "ReserveCopies.h"
#include "SaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

// Others can write a shared base: a link planted where a folder of it belongs (or swapped in
// while the program walks it) must lead nowhere. Nothing outside the base is read, written or
// removed through it, and the user learns which link was refused.

namespace {

const QByteArray Sentinel = "private bytes of the user, never to be seen in a base";

// Every file under folder, links not followed, holding the sentinel's bytes.
QStringList holdersOfSentinel(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (!f.isSymLink() && readBytes(f.filePath()).contains(Sentinel))
            found.append(f.filePath());
    }
    return found;
}

QString shownLog(const ScriptedPrompts &prompts)
{
    return prompts.log.join(QLatin1Char('\n'));
}

} // namespace

// Start-up (with its archive and tidy-up), the photo commands and a reserve copy with its restore,
// each run with one folder of the base replaced by a link to a folder of the user's own.
TEST(LinkedFolders, LinkWhereAFolderBelongsLeadsNowhere)
{
    const struct {
        const char *folder; // relative to the base
        bool told;          // a folder the commands use: the user is told of the link
    } cases[] = {
        {"DBF", true},
        {"Photo", true},
        {"BackUp", true},
        {"BackUp/.15.03.2024 - 10.20.30.part", false}, // a left-over copy: the tidy-up passes it by
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        TempProgram p;
        const QString dbf = p.makeBase();
        addListTables(dbf);
        ASSERT_FALSE(BaseSelection::read(p.session));
        const QString base = p.session.BaseDir;
        writeBytes(base + QStringLiteral("Photo/Манометр.jpg"), "photo");
        QDir().mkpath(base + QStringLiteral("BackUp"));
        const QString drive = p.dir() + QStringLiteral("D");
        QDir().mkpath(drive);
        p.drives.list = {drive};

        QTemporaryDir home;
        const QString outside = home.path() + QStringLiteral("/own");
        writeBytes(outside + QStringLiteral("/secret.txt"), Sentinel);
        writeBytes(outside + QStringLiteral("/holiday.jpg"), Sentinel);
        writeBytes(outside + QStringLiteral("/.old-notes.old/note.txt"), Sentinel);
        writeBytes(outside + QStringLiteral("/.drafts.part/draft.txt"), Sentinel);
        const auto before = snapshot(outside);

        const QString planted = base + QString::fromUtf8(c.folder);
        if (QFileInfo::exists(planted)) {
            ASSERT_TRUE(QDir().rename(planted, planted + QStringLiteral(".real")));
        }
        ASSERT_TRUE(QFile::link(outside, planted));

        {
            Form1 w(p.session);
            w.FormCreate();
            w.show(); // the tidy-up runs once the window shows
            w.findChild<BaseController *>()->awaitTidyUp();
            w.findChild<ArchiveMenus *>()->awaitArchive();
            const PhotoStore photos(base);
            writeBytes(p.dir() + QStringLiteral("whole.txt"), "\tМанометр\t\r\n");
            (void)photos.revise(p.dir() + QStringLiteral("whole.txt"));
            (void)photos.attach(QStringLiteral("Манометр"), base + QStringLiteral("Photo.real/Манометр.jpg"));
            (void)photos.removeAll();
            ScriptedChooser chooser;
            ReserveCopies reserve(p.session, chooser.fn());
            p.prompts.folders = {drive};
            reserve.make();
            const QString keeper = drive + QStringLiteral("/Dravelin Keeper");
            const QStringList copies = QDir(keeper).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (!copies.isEmpty()) {
                chooser.picks = {keeper + QLatin1Char('/') + copies.first()};
                p.drives.list = {drive};
                p.prompts.folders = {drive};
                reserve.restore();
            }
        }

        EXPECT_EQ(snapshot(outside), before);
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        EXPECT_EQ(holdersOfSentinel(base), QStringList());
        EXPECT_EQ(holdersOfSentinel(drive), QStringList());
        if (c.told) {
            EXPECT_TRUE(shownLog(p.prompts).contains(QDir::toNativeSeparators(planted) + QStringLiteral(" стоит символическая ссылка")))
                << shownLog(p.prompts).toStdString();
        }
    }
}

namespace {

// Swaps the folder `victim` for a link to `outside` right after the first removal of a file whose
// name starts with `trigger`, as someone racing the deletion would.
class SwappingDisk : public SaveFile::FileLayer
{
public:
    QString victim, outside;
    QByteArray trigger;
    bool swapped = false;

    int unlinkAt(int dir, const char *name, int flags) override
    {
        const int r = FileLayer::unlinkAt(dir, name, flags);
        if (!swapped && QByteArray(name).startsWith(trigger) && QFileInfo(victim).isDir() && !QFileInfo(victim).isSymLink())
            swapped = QDir().rename(victim, victim + QStringLiteral(".moved")) && QFile::link(outside, victim);
        return r;
    }
    int sync(int) override { return 0; }
};

} // namespace

TEST(LinkedFolders, FolderSwappedForALinkDuringADeletionLosesOnlyTheLink)
{
    QTemporaryDir root, home;
    const QString outside = home.path() + QStringLiteral("/Documents");
    // Names the deletion walks as well: a walk by path strings would reach these through the link.
    writeBytes(outside + QStringLiteral("/thesis.txt"), Sentinel);
    writeBytes(outside + QStringLiteral("/inner/g.txt"), Sentinel);
    writeBytes(outside + QStringLiteral("/g.txt"), Sentinel);
    for (int i = 0; i < 50; ++i)
        writeBytes(outside + QStringLiteral("/f%1.txt").arg(i), Sentinel);
    const auto before = snapshot(outside);

    const QString doomed = root.path() + QStringLiteral("/.x.part");
    auto plant = [&] {
        QDir(doomed).removeRecursively();
        for (int i = 0; i < 50; ++i)
            writeBytes(doomed + QStringLiteral("/a/f%1.txt").arg(i), "x");
        writeBytes(doomed + QStringLiteral("/b/inner/g.txt"), "y");
    };

    // The folder being walked, or one still ahead, is swapped. The sub-folders are walked in the
    // file system's order, so of the two "ahead" cases only one finds its victim still there.
    const struct {
        const char *trigger; // a file of "a" (f...) or of "b" (g...)
        const char *victim;
    } cases[] = {{"f", "a"}, {"g", "b/inner"}, {"f", "b"}, {"g", "a"}};
    int swaps = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.trigger) + " " + c.victim);
        plant();
        SwappingDisk disk;
        disk.victim = doomed + QLatin1Char('/') + QString::fromLatin1(c.victim);
        disk.outside = outside;
        disk.trigger = c.trigger;
        SaveFile::ScopedFileLayer use(disk);
        FileOps::DeleteFolder(doomed);
        swaps += disk.swapped;
        EXPECT_EQ(snapshot(outside), before);
    }
    EXPECT_GE(swaps, 3);
}

// A path is walked one folder at a time: a link anywhere on the way stops it, named; the system's
// own links (owned by root) are passed.
TEST(LinkedFolders, PathWithALinkOnTheWayIsRefusedByName)
{
    QTemporaryDir root, home;
    writeBytes(home.path() + QStringLiteral("/inner/file.txt"), "x");
    const QString link = root.path() + QStringLiteral("/DBF");
    ASSERT_TRUE(QFile::link(home.path(), link));
    writeBytes(root.path() + QStringLiteral("/real/inner/file.txt"), "x");
    const struct {
        QString path;
        int error;
        QString at;
    } cases[] = {
        {root.path() + QStringLiteral("/real/inner"), 0, QString()},
        {link, Folder::LinkInWay, link},
        {link + QStringLiteral("/inner"), Folder::LinkInWay, link},
        {root.path() + QStringLiteral("/real/../DBF/inner"), Folder::LinkInWay, link},
        {root.path() + QStringLiteral("/real/inner/file.txt"), Folder::NotAFolder, root.path() + QStringLiteral("/real/inner/file.txt")},
        {root.path() + QStringLiteral("/missing/x"), ENOENT, root.path() + QStringLiteral("/missing")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Folder::Failure why;
        const Folder f = Folder::open(c.path, &why);
        EXPECT_EQ(f.isOpen(), c.error == 0);
        EXPECT_EQ(why.error, c.error);
        EXPECT_EQ(QFile::decodeName(why.at), c.at);
    }
    // Writing and reading through the link fail with its name; the folder behind it stays empty.
    const Error e = SaveFile::write(link + QStringLiteral("/History.dat"), "line\r\n");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QDir::toNativeSeparators(link))) << e->toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/History.dat")));
    // A system link (root's own) is passed, where the system has one.
    if (QFileInfo(QStringLiteral("/proc/self")).isSymLink()) {
        EXPECT_TRUE(Folder::open(QStringLiteral("/proc/self/fd")).isOpen());
    }
}
