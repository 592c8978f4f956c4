#include "TestSupport.h"

#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseSelection.h"
#include "Documents.h"
#include "ExportFiles.h"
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
#include <sys/stat.h>
#include <unistd.h>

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
        const QString drive = p.makeDrive();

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
            (void)photos.revise("\tМанометр\t\r\n");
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

namespace {

// Someone other than the user running the tests (who is root on CI).
constexpr uid_t OtherUser = 65534;

// A link at `link` to `target`, owned by `owner` (the running user when -1). False when it cannot
// be given to another owner: only root can.
bool plantLink(const QString &target, const QString &link, uid_t owner = uid_t(-1))
{
    const QByteArray path = QFile::encodeName(link);
    if (::symlink(QFile::encodeName(target).constData(), path.constData()) != 0)
        return false;
    return owner == uid_t(-1) || ::lchown(path.constData(), owner, gid_t(-1)) == 0;
}

void makeFolder(const QString &path, mode_t mode, uid_t owner = uid_t(-1))
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    if (owner != uid_t(-1)) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, gid_t(-1)), 0);
    }
}

} // namespace

// A path is walked one folder at a time. On the way to a base a link is followed only when nobody
// but the user and root could have put it there; inside a base (held by the program, or any
// folder of a bases or keeper folder) no link is followed. A link that is not followed stops the
// walk, named with the reason.
TEST(LinkedFolders, WalkFollowsOnlyLinksNobodyElseCouldHavePut)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const bool asRoot = ::geteuid() == 0;
    writeBytes(root + QStringLiteral("/target/inner/file.txt"), "x");
    const QString target = root + QStringLiteral("/target");
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/own")));
    ASSERT_TRUE(plantLink(QStringLiteral("target"), root + QStringLiteral("/relative")));
    makeFolder(root + QStringLiteral("/open"), 0777);
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/open/link")));
    makeFolder(root + QStringLiteral("/sticky"), 01777);
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/sticky/mine")));
    ASSERT_TRUE(plantLink(root + QStringLiteral("/loop"), root + QStringLiteral("/loop")));
    if (asRoot) {
        ASSERT_TRUE(plantLink(target, root + QStringLiteral("/other"), OtherUser));
        ASSERT_TRUE(plantLink(target, root + QStringLiteral("/sticky/theirs"), OtherUser));
        makeFolder(root + QStringLiteral("/foreign"), 0755, OtherUser);
        ASSERT_TRUE(plantLink(target, root + QStringLiteral("/foreign/mine")));
        // The owner of a sticky folder may rename any entry in it: a link of the user's own there
        // could have been put in place by them.
        makeFolder(root + QStringLiteral("/theirSticky"), 01777, OtherUser);
        ASSERT_TRUE(plantLink(target, root + QStringLiteral("/theirSticky/mine")));
    }
    // A held base with its data folder replaced by the user's own link, a held base that is a
    // link itself, and bases of a bases folder that nobody held.
    QDir().mkpath(root + QStringLiteral("/Bases/B"));
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/Bases/B/DBF")));
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/Bases/C")));
    ASSERT_TRUE(plantLink(root + QStringLiteral("/Bases/B"), root + QStringLiteral("/toB")));
    QDir().mkpath(root + QStringLiteral("/Dravelin Bases/Y"));
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/Dravelin Bases/X")));
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/Dravelin Bases/Y/Photo")));
    QDir().mkpath(root + QStringLiteral("/Dravelin Keeper"));
    ASSERT_TRUE(plantLink(target, root + QStringLiteral("/Dravelin Keeper/Цех 01.02.2024-10.20.30")));
    const Folder::BaseRoot heldB(root + QStringLiteral("/Bases/B/"));
    Folder::BaseRoot heldC(root + QStringLiteral("/Bases/C"));

    using R = Folder::Refusal;
    const struct {
        const char *path; // under root
        int error;
        const char *at; // where the walk stopped
        R refusal = R::Link;
        bool needsRoot = false; // gives a link or folder to another user
    } cases[] = {
        {"/target/inner", 0, ""},
        {"/own/inner", 0, ""},
        {"/relative/inner", 0, ""},
        {"/sticky/mine/inner", 0, ""},
        {"/other/inner", Folder::LinkInWay, "/other", R::OtherOwner, true},
        {"/open/link/inner", Folder::LinkInWay, "/open/link", R::OpenFolder},
        {"/sticky/theirs/inner", Folder::LinkInWay, "/sticky/theirs", R::OtherOwner, true},
        {"/foreign/mine/inner", Folder::LinkInWay, "/foreign/mine", R::OpenFolder, true},
        {"/theirSticky/mine/inner", Folder::LinkInWay, "/theirSticky/mine", R::OpenFolder, true},
        {"/loop/inner", Folder::LinkInWay, "/loop", R::TooManyLinks},
        {"/Bases/B/DBF", Folder::LinkInWay, "/Bases/B/DBF", R::InBase},
        {"/Bases/C/DBF", Folder::LinkInWay, "/Bases/C", R::InBase},
        // Entered through a link of the user's own, the held base is known by the folder itself.
        {"/toB/DBF", Folder::LinkInWay, "/Bases/B/DBF", R::InBase},
        {"/target/../Bases/B/DBF", Folder::LinkInWay, "/Bases/B/DBF", R::InBase},
        {"/Dravelin Bases/X/inner", Folder::LinkInWay, "/Dravelin Bases/X", R::InBase},
        {"/Dravelin Bases/Y/Photo", Folder::LinkInWay, "/Dravelin Bases/Y/Photo", R::InBase},
        {"/Dravelin Keeper/Цех 01.02.2024-10.20.30/DBF", Folder::LinkInWay, "/Dravelin Keeper/Цех 01.02.2024-10.20.30", R::InBase},
        {"/target/inner/file.txt", Folder::NotAFolder, "/target/inner/file.txt"},
        {"/missing/x", ENOENT, "/missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsRoot && !asRoot)
            continue; // only root can give a link to another user
        Folder::Failure why;
        const Folder f = Folder::open(root + QString::fromUtf8(c.path), &why);
        EXPECT_EQ(f.isOpen(), c.error == 0);
        EXPECT_EQ(why.error, c.error);
        EXPECT_EQ(QFile::decodeName(why.at), c.error == 0 ? QString() : root + QString::fromUtf8(c.at));
        if (c.error == Folder::LinkInWay) {
            EXPECT_EQ(why.refusal, c.refusal);
            EXPECT_TRUE(why.reason().startsWith(QStringLiteral("вместо папки %1 стоит символическая ссылка").arg(root + QString::fromUtf8(c.at))))
                << why.reason().toStdString();
        }
        if (f.isOpen()) {
            struct stat got, real;
            ASSERT_EQ(::fstat(f.fd(), &got), 0);
            ASSERT_EQ(::stat(QFile::encodeName(target + QStringLiteral("/inner")).constData(), &real), 0);
            EXPECT_EQ(got.st_ino, real.st_ino);
            EXPECT_EQ(f.path(), QFile::encodeName(root + QString::fromUtf8(c.path)));
        }
    }
    // Writing through a link that is not followed fails with its name; the folder behind it stays
    // as it was. A folder made on the way is never made through it either.
    for (const QString &link : {root + QStringLiteral("/open/link"), root + QStringLiteral("/Bases/B/DBF")}) {
        SCOPED_TRACE(link.toStdString());
        const Error e = SaveFile::write(link + QStringLiteral("/History.dat"), "line\r\n");
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->contains(QDir::toNativeSeparators(link))) << e->toStdString();
        Folder::Failure why;
        EXPECT_FALSE(Folder::make(link + QStringLiteral("/new/deeper"), &why).isOpen());
        EXPECT_EQ(QFile::decodeName(why.at), link);
    }
    EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inner"});
    // Held no more, the base is a folder like any other.
    heldC = Folder::BaseRoot();
    EXPECT_TRUE(Folder::open(root + QStringLiteral("/Bases/C/inner")).isOpen());
    // The system's own links (root's, in folders only root writes) are passed, where the system
    // has one.
    if (QFileInfo(QStringLiteral("/proc/self")).isSymLink()) {
        EXPECT_TRUE(Folder::open(QStringLiteral("/proc/self/fd")).isOpen());
    }
}

// What the user reaches through a link of their own works: an export, the documents, a base
// behind the link. A link someone else could have put there, or any link inside a base, is
// refused by name, and nothing lands behind it.
TEST(LinkedFolders, OwnLinksAreFollowedOthersAndLinksInABaseAreNot)
{
    enum class Use { Export, Documents, Base, DataFolder };
    enum class Holder { Own, Everyones, Sticky, OthersSticky }; // the folder the link stands in
    const struct {
        const char *what;
        Use use;
        Holder holder;
        bool othersLink;
        bool followed;
    } cases[] = {
        {"own link to an export folder", Use::Export, Holder::Own, false, true},
        {"own link as the documents folder", Use::Documents, Holder::Own, false, true},
        {"own link on the way to a base", Use::Base, Holder::Own, false, true},
        {"another user's link on the way to a base", Use::Base, Holder::Own, true, false},
        {"another user's link as the documents folder", Use::Documents, Holder::Own, true, false},
        {"own link in a folder everyone can write, on the way to a base", Use::Base, Holder::Everyones, false, false},
        {"own link in a sticky folder everyone can write, to an export folder", Use::Export, Holder::Sticky, false, true},
        {"another user's link in a sticky folder, to an export folder", Use::Export, Holder::Sticky, true, false},
        {"own link in another user's sticky folder, to an export folder", Use::Export, Holder::OthersSticky, false, false},
        {"own link as the data folder of a base", Use::DataFolder, Holder::Own, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.othersLink || c.holder == Holder::OthersSticky) && ::geteuid() != 0)
            continue; // only root can give a link or a folder to another user
        TempProgram p;
        const QString real = p.path(QStringLiteral("real"));
        QDir().mkpath(real);
        const QString holder = p.path(c.holder == Holder::Own ? QStringLiteral("home") : QStringLiteral("shared"));
        makeFolder(holder, c.holder == Holder::Own ? 0755 : c.holder == Holder::Everyones ? 0777 : 01777,
                   c.holder == Holder::OthersSticky ? OtherUser : uid_t(-1));
        QString link = holder + QStringLiteral("/link");
        QString written; // where the command writes when the link is followed
        switch (c.use) {
        case Use::Export:
            written = real + QStringLiteral("/Таблица.xlsx");
            break;
        case Use::Documents:
            written = real + QStringLiteral("/Дравелин мульти/Отчет.docx");
            break;
        case Use::Base: {
            const QString data = link + QStringLiteral("/Dravelin Bases/Цех/DBF/");
            FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), real + QStringLiteral("/Dravelin Bases/Цех/DBF"));
            writeBytes(p.path(QStringLiteral("Localis.txt")),
                       crlfLines({data, link + QStringLiteral("/Dravelin Bases/"), BaseSelection::KindLocal, QStringLiteral("Цех")}));
            written = real + QStringLiteral("/Dravelin Bases/Цех/DBF/History.dat");
            break;
        }
        case Use::DataFolder:
            p.makeBase();
            QDir(p.path(QStringLiteral("Bases/Test/DBF"))).removeRecursively();
            FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), real);
            link = p.path(QStringLiteral("Bases/Test/DBF"));
            written = real + QStringLiteral("/History.dat");
            break;
        }
        ASSERT_TRUE(plantLink(real, link, c.othersLink ? OtherUser : uid_t(-1)));
        const auto before = snapshot(real);

        switch (c.use) {
        case Use::Export:
            ExportFiles::saveAndOpen(p.session, "workbook", link + QStringLiteral("/Таблица.xlsx"));
            break;
        case Use::Documents: {
            Documents::Folder documents(link);
            p.session.platform.documents = &documents;
            ExportFiles::showDocument(p.session, "document", QStringLiteral("Отчет"), QStringLiteral(".docx"));
            break;
        }
        case Use::Base:
        case Use::DataFolder: {
            Form1 w(p.session);
            w.FormCreate();
            w.findChild<ArchiveMenus *>()->awaitArchive();
            EXPECT_EQ(p.session.baseSelected(), c.followed);
            break;
        }
        }

        EXPECT_TRUE(QFileInfo(link).isSymLink());
        if (c.followed) {
            EXPECT_TRUE(QFileInfo(written).isFile()) << shownLog(p.prompts).toStdString();
            EXPECT_TRUE(p.prompts.log.filter(QStringLiteral("символическая ссылка")).isEmpty()) << shownLog(p.prompts).toStdString();
        } else {
            EXPECT_EQ(snapshot(real), before);
            EXPECT_TRUE(shownLog(p.prompts).contains(QDir::toNativeSeparators(link) + QStringLiteral(" стоит символическая ссылка")))
                << shownLog(p.prompts).toStdString();
        }
    }
}
