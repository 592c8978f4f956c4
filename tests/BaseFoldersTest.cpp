#include "TestSupport.h"

#include "BaseDeletion.h"
#include "BaseRename.h"
#include "BaseSelection.h"
#include "DiskFaults.h"
#include "FileOps.h"
#include "Form1.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A drive D with two bases A and B listed in its local list; the program's own settings hold
// the administrator password.
class DeletingBases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = p.makeDrive();
        bases = drive + QStringLiteral("/Dravelin Bases");
        for (const char *name : {"A", "B"})
            FileOps::CopyFiles(p.dir() + QStringLiteral("NulDBF"), bases + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral("/DBF"));
        writeBytes(list(), crlfLines({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Новая база-3")}));
        writeBytes(p.path(QStringLiteral("DBF/Guard.cat")), crlfLines({QStringLiteral("secret"), QString()}));
        p.prompts.passwords = {QStringLiteral("secret")};
    }
    QString list() const { return bases + QStringLiteral("/L_BaseList.txt"); }
    void run(const QStringList &folders)
    {
        p.prompts.folders.assign(folders.begin(), folders.end());
        BaseDeletion(p.session).run();
    }

    TempProgram p;
    QString drive, bases;
};

const QString PickDrive = QStringLiteral("folder: Выделите диск и нажмите OK");
const QString PickBase = QStringLiteral("folder: Выберите директорию с базами \"Dravelin Bases\"\rили конкретную базу и нажмите OK");

} // namespace

TEST_F(DeletingBases, RefusedWhileABaseIsSelectedOrWithoutThePassword)
{
    const auto before = snapshot(p.dir());
    p.session.LocBaseName = QStringLiteral("A");
    run({drive, bases});
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Сначала нужно выйти из текущей базы")});

    p.session.LocBaseName.clear();
    const struct {
        std::optional<QString> typed;
        QStringList shown;
    } cases[] = {
        {std::nullopt, {QStringLiteral("password")}},
        {QStringLiteral("Secret"), {QStringLiteral("password"),
                                    QStringLiteral("message: Не верный ввод пароля Администратора.\rВероятно, у Вас нет права на удаление.")}},
    };
    for (const auto &c : cases) {
        p.prompts.log.clear();
        p.prompts.passwords = {c.typed};
        run({drive, bases});
        EXPECT_EQ(p.prompts.log, c.shown);
    }
    EXPECT_EQ(snapshot(p.dir()), before);
}

TEST_F(DeletingBases, OneBaseGoesAndItsListLineIsReset)
{
    const auto otherBase = snapshot(bases + QStringLiteral("/B"));
    run({drive, bases + QStringLiteral("/A")});
    EXPECT_FALSE(QFileInfo::exists(bases + QStringLiteral("/A")));
    EXPECT_EQ(snapshot(bases + QStringLiteral("/B")), otherBase);
    EXPECT_EQ(readBytes(list()), crlfLines({QStringLiteral("Новая база-1"), QStringLiteral("B"), QStringLiteral("Новая база-3")}));
    EXPECT_EQ(p.prompts.log, QStringList({QStringLiteral("password"), PickDrive, PickBase,
                                          QStringLiteral("message: База ") + bases
                                              + QStringLiteral("/A удалена\rВыполните обновление списка баз на этом диске")}));

    // The last base: the bases folder goes with its list.
    p.prompts.log.clear();
    p.prompts.passwords = {QStringLiteral("secret")};
    run({drive, bases + QStringLiteral("/B")});
    EXPECT_FALSE(QFileInfo::exists(bases));
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Базы отсутствуют"));
}

TEST_F(DeletingBases, RefusalsChangeNothing)
{
    writeBytes(bases + QStringLiteral("/B/Busy.txt"), crlfLines({QStringLiteral("С базой работает PC petrov")}));
    QDir().mkpath(p.dir() + QStringLiteral("E"));
    p.drives.list.append(p.dir() + QStringLiteral("E"));
    const QString outside = p.dir() + QStringLiteral("NulDBF");
    const struct {
        QStringList picks;
        QString shown;
    } cases[] = {
        {{drive + QStringLiteral("/Dravelin Bases")}, QStringLiteral("message: Нужно выбрать диск")},
        {{p.dir() + QStringLiteral("E")}, QStringLiteral("message: На диске ") + p.dir() + QStringLiteral("E/ Базы не найдены")},
        {{drive, bases + QStringLiteral("/B")}, QStringLiteral("message: Удаление невозможно.\rС базой работает PC petrov")},
        {{drive, bases + QStringLiteral("/A/DBF")},
         QStringLiteral("message: База повреждена. Удаление невозможно\rУдалите директорию ") + bases + QStringLiteral("/A/DBF вручную.")},
        {{drive, outside}, QStringLiteral("message: Папка ") + QDir::toNativeSeparators(outside) + QStringLiteral(" не лежит в директории ")
                               + QDir::toNativeSeparators(bases) + QStringLiteral(". Удаление невозможно")},
        {{drive, bases}, QStringLiteral("ask: Подтверждение удаления! | Удалить все базы?")}, // answered "Нет"
        {{drive}, PickBase},                                                                 // second dialog cancelled
    };
    const auto before = snapshot(p.dir());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        p.prompts.log.clear();
        p.prompts.passwords = {QStringLiteral("secret")};
        run(c.picks);
        EXPECT_EQ(p.prompts.log.last(), c.shown);
        EXPECT_EQ(snapshot(p.dir()), before);
    }
}

TEST_F(DeletingBases, AllBasesOfADrive)
{
    p.prompts.answers = {Prompts::Yes};
    run({drive, bases});
    EXPECT_FALSE(QFileInfo::exists(bases));
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Все базы на Диске ") + drive
                                        + QStringLiteral("/ удалены.\rВыполните обновление списка баз на этом диске"));
}

TEST_F(DeletingBases, EmptyBasesFolderGoesAfterACancel)
{
    for (const char *name : {"A", "B"})
        FileOps::DeleteFolder(bases + QLatin1Char('/') + QString::fromLatin1(name));
    run({drive});
    EXPECT_FALSE(QFileInfo::exists(bases));
    EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Базы отсутствуют"));
}

// Killed at any change it makes on the disk, or stopped there by a full disk, a deletion leaves
// the base whole and listed, or gone with its list line reset, once the next deletion run on the
// drive has finished what was cut short: never half a base under its own name. Deleting all bases,
// or the last one, leaves the bases folder whole or gone in the same way. Nothing is left aside.
TEST_F(DeletingBases, KilledOrFullDiskLeavesTheBaseWholeOrGone)
{
    const FolderImage twoBases(drive);
    FileOps::DeleteFolder(bases + QStringLiteral("/B"));
    writeBytes(list(), crlfLines({QStringLiteral("A"), QStringLiteral("Новая база-2"), QStringLiteral("Новая база-3")}));
    const FolderImage oneBase(drive);
    const struct
    {
        const char *what;
        const FolderImage &start;
        QStringList picks;
        Prompts::Button answer;
    } cases[] = {
        {"one of two", twoBases, {drive, bases + QStringLiteral("/A")}, Prompts::No},
        {"the last one", oneBase, {drive, bases + QStringLiteral("/A")}, Prompts::No},
        {"all", twoBases, {drive, bases}, Prompts::Yes},
    };
    // The next run on the drive, a few hours later: its pick of a base is cancelled.
    const auto nextRun = [&] {
        p.clock.moment = QDateTime::currentDateTime().addSecs(3 * 3600);
        p.prompts.passwords = {QStringLiteral("secret")};
        run({drive});
    };
    const auto hiddenFolders = [&] {
        QStringList hidden;
        for (const QString &folder : {drive, bases})
            hidden += QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
        return hidden;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto reset = [&] {
            c.start.restore();
            p.prompts.passwords = {QStringLiteral("secret")};
            p.prompts.answers = {c.answer};
        };
        const auto deletion = [&] { run(c.picks); };
        reset();
        deletion();
        const auto after = snapshot(drive);
        ASSERT_NE(after, c.start.files());
        atEveryChange({DiskFaults::Mode::Kill, DiskFaults::Mode::Full}, reset, deletion, [&](const FaultRun &) {
            nextRun();
            // Temporary files of saves cut short in the bases folder are long untouched by then.
            const auto now = snapshot(drive);
            EXPECT_TRUE(now == c.start.files() || now == after);
            EXPECT_EQ(hiddenFolders(), QStringList());
        });
    }
}

// A record that names no base put aside under its name is not acted on, and a hidden folder
// without a record stays: a base may carry such a name.
TEST_F(DeletingBases, FinishingTouchesOnlyWhatADeletionPutAside)
{
    FileOps::CopyFiles(bases + QStringLiteral("/B"), bases + QStringLiteral("/.B.deleted"));
    writeBytes(bases + QStringLiteral("/.A.deleted.txt"), crlfLines({QStringLiteral("B")}));
    writeBytes(bases + QStringLiteral("/.C.deleted.txt"), crlfLines({QStringLiteral("../A")}));
    const auto before = snapshot(drive);
    EXPECT_FALSE(BaseDeletion::finishInterrupted(bases, p.clock.now()));
    EXPECT_EQ(snapshot(drive), before);
}

// ---- Renaming ----

namespace {

class RenamingBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p.makeBase(QStringLiteral("A"));
        ASSERT_FALSE(BaseSelection::read(p.session));
        bases = p.dir() + QStringLiteral("Bases/");
        for (const QString &list : {bases + QStringLiteral("L_BaseList.txt"), p.path(QStringLiteral("L_BaseList.txt"))})
            writeBytes(list, crlfLines({QStringLiteral("Новая база-1"), QStringLiteral("A"), QStringLiteral("Новая база-3")}));
        writeBytes(bases + QStringLiteral("A/Busy.txt"), crlfLines({QStringLiteral("С базой работает me")}));
        QDir().mkpath(bases + QStringLiteral("Занятое"));
    }
    QString order() const { return p.path(QStringLiteral("Renamer.txt")); }

    TempProgram p;
    QString bases;
};

} // namespace

TEST_F(RenamingBase, NewNameMustBeAFreeFolderName)
{
    const struct {
        const char *name;
        bool accepted;
    } cases[] = {{"Б", true},   {"", false}, {"A", false}, {"Занятое", false},
                 {"a/b", false}, {"..", false}, {"x:y", false}, {"База 2024", true}, {"База Ø100", false}};
    for (const auto &c : cases)
        EXPECT_EQ(!BaseRename::checkNewName(p.session, QString::fromUtf8(c.name)), c.accepted) << c.name;
    EXPECT_EQ(*BaseRename::checkNewName(p.session, QStringLiteral("Занятое")),
              QStringLiteral("Такое имя базы на этом диске уже существует"));
    // The name goes into the selection and the base lists in Windows-1251: no character is lost there.
    EXPECT_TRUE(BaseRename::checkNewName(p.session, QStringLiteral("База Ø100"))->startsWith(QStringLiteral("Знак \"Ø\" ")));
}

TEST_F(RenamingBase, OrderIsCarriedOutByTheNextStartByteForByte)
{
    // A base of another kind with the same name keeps its name in its list, wherever that lies.
    const QByteArray otherKind = crlfLines({QStringLiteral("A"), QStringLiteral("Новая база-2"), QStringLiteral("Новая база-3")});
    for (const QString &list : {bases + QStringLiteral("G_BaseList.txt"), p.path(QStringLiteral("G_BaseList.txt")),
                                p.path(QStringLiteral("M_BaseList.txt"))})
        writeBytes(list, otherKind);
    const QByteArray selection = readBytes(p.path(QStringLiteral("Localis.txt")));
    ASSERT_FALSE(BaseRename::writeOrder(p.session, QStringLiteral("A"), QStringLiteral("Б")));
    EXPECT_EQ(readBytes(order()), crlfLines({bases + QStringLiteral("A"), bases + QStringLiteral("Б"), QStringLiteral("A"),
                                             QStringLiteral("Б")}));
    EXPECT_EQ(readBytes(p.path(QStringLiteral("LocalisTmp.txt"))), selection);
    const auto base = snapshot(bases + QStringLiteral("A"));

    ASSERT_FALSE(BaseRename::applyPendingOrder(p.session, 0));
    EXPECT_FALSE(QFileInfo::exists(bases + QStringLiteral("A")));
    EXPECT_EQ(snapshot(bases + QStringLiteral("Б")), base); // lock file included
    EXPECT_EQ(readBytes(p.path(QStringLiteral("Localis.txt"))),
              crlfLines({bases + QStringLiteral("Б/DBF/"), bases, QStringLiteral("Локальная"), QStringLiteral("Б")}));
    const QByteArray renamedList = crlfLines({QStringLiteral("Новая база-1"), QStringLiteral("Б"), QStringLiteral("Новая база-3")});
    EXPECT_EQ(readBytes(bases + QStringLiteral("L_BaseList.txt")), renamedList);
    EXPECT_EQ(readBytes(p.path(QStringLiteral("L_BaseList.txt"))), renamedList);
    for (const QString &list : {bases + QStringLiteral("G_BaseList.txt"), p.path(QStringLiteral("G_BaseList.txt")),
                                p.path(QStringLiteral("M_BaseList.txt"))})
        EXPECT_EQ(readBytes(list), otherKind) << list.toStdString();
    EXPECT_FALSE(QFileInfo::exists(order()));
    EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("LocalisTmp.txt"))));
}

TEST_F(RenamingBase, OrderWaitsForTheRunThatMadeIt)
{
    ASSERT_FALSE(BaseRename::writeOrder(p.session, QStringLiteral("A"), QStringLiteral("Б")));
    QLockFile running(BaseRename::lockFile(p.session));
    ASSERT_TRUE(running.tryLock(0));
    const Error e = BaseRename::applyPendingOrder(p.session, 50);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QStringLiteral("при следующем запуске"))) << e->toStdString();
    EXPECT_TRUE(QFileInfo::exists(bases + QStringLiteral("A")));
    EXPECT_TRUE(QFileInfo::exists(order()));
    running.unlock();
    EXPECT_FALSE(BaseRename::applyPendingOrder(p.session, 0));
    EXPECT_TRUE(QFileInfo::exists(bases + QStringLiteral("Б")));
}

TEST_F(RenamingBase, OrdersThatCannotBeCarriedOutAreDroppedAndTheBaseStays)
{
    const QString localis = p.path(QStringLiteral("Localis.txt"));
    const QByteArray selection = readBytes(localis);
    const struct {
        QStringList lines;
        const char *why;
    } cases[] = {
        {{bases + "A", bases + "Занятое", "A", "Занятое"}, "уже существует"},
        {{bases + "Нет", bases + "Б", "Нет", "Б"}, "не относится"},            // not the selected base
        {{bases + "A", bases + "../Б", "A", "../Б"}, "не относится"},          // outside the bases folder
        {{bases + "A", p.dir() + "Б", "A", "Б"}, "не относится"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        writeBytes(order(), crlfLines(c.lines));
        writeBytes(p.path(QStringLiteral("LocalisTmp.txt")), selection);
        const Error e = BaseRename::applyPendingOrder(p.session, 0);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->contains(QString::fromUtf8(c.why))) << e->toStdString();
        EXPECT_FALSE(QFileInfo::exists(order()));
        EXPECT_TRUE(QFileInfo::exists(bases + QStringLiteral("A/DBF")));
        EXPECT_EQ(readBytes(localis), selection);
    }
}

// A base list that cannot be read is not passed over: the start says which, the list keeps its
// bytes, and the order stays for a start that can read it.
TEST_F(RenamingBase, UnreadableBaseListIsNamedAndTheOrderStays)
{
    ASSERT_FALSE(BaseRename::writeOrder(p.session, QStringLiteral("A"), QStringLiteral("Б")));
    const QString list = bases + QStringLiteral("L_BaseList.txt");
    const QByteArray before = readBytes(list);
    {
        FailingFiles disk;
        disk.unreadable = {QStringLiteral("L_BaseList.txt")};
        SaveFile::ScopedFileLayer use(disk);
        const Error e = BaseRename::applyPendingOrder(p.session, 0);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->contains(QDir::toNativeSeparators(list))) << e->toStdString();
    }
    EXPECT_EQ(readBytes(list), before);
    EXPECT_TRUE(QFileInfo::exists(order()));

    EXPECT_FALSE(BaseRename::applyPendingOrder(p.session, 0));
    EXPECT_EQ(fileLines(list).value(1), QStringLiteral("Б"));
    EXPECT_FALSE(QFileInfo::exists(order()));
}

TEST_F(RenamingBase, AStartThatEndedAfterTheFolderRenameIsCompleted)
{
    ASSERT_FALSE(BaseRename::writeOrder(p.session, QStringLiteral("A"), QStringLiteral("Б")));
    QDir().rename(bases + QStringLiteral("A"), bases + QStringLiteral("Б"));
    EXPECT_FALSE(BaseRename::applyPendingOrder(p.session, 0));
    EXPECT_EQ(fileLines(p.path(QStringLiteral("Localis.txt"))).value(3), QStringLiteral("Б"));
}

// Killed at any change of the run that orders the rename or of the start that carries it out, or
// stopped there by a full disk, the base ends with its old name or its new one, with the selection
// and the lists naming it so, once a later start has run; no order is left behind.
TEST_F(RenamingBase, KilledOrFullDiskLeavesTheBaseRenamedOrNot)
{
    const FolderImage start(p.dir());
    const auto order = [&] {
        if (!BaseRename::writeOrder(p.session, QStringLiteral("A"), QStringLiteral("Б")))
            BaseRename::applyPendingOrder(p.session, 0); // the restart
    };
    order();
    const auto after = snapshot(p.dir());
    ASSERT_NE(after, start.files());
    atEveryChange({DiskFaults::Mode::Kill, DiskFaults::Mode::Full}, [&] { start.restore(); }, order, [&](const FaultRun &) {
        // The next start, a few hours later: the rename, then the repairs of the base it opens. By
        // then the temporary files of saves cut short beside the program and in the bases folder
        // are long untouched.
        p.clock.moment = QDateTime::currentDateTime().addSecs(3 * 3600);
        BaseRename::applyPendingOrder(p.session, 0);
        EXPECT_FALSE(BaseSelection::read(p.session));
        EXPECT_EQ(nextStartRepairs(p.session), QStringList());
        const auto now = snapshot(p.dir());
        EXPECT_TRUE(now == start.files() || now == after);
    });
}

TEST_F(RenamingBase, PanelOrdersTheRenameAndTheNextRunOpensTheRenamedBase)
{
    QFile::remove(bases + QStringLiteral("A/Busy.txt")); // free: this run takes the lock and edits
    {
        Form1 w(p.session);
        w.FormCreate();
        auto *oldName = w.ctl<QLineEdit>(QStringLiteral("EditOldName"));
        auto *newName = w.ctl<QLineEdit>(QStringLiteral("EditNewName"));
        auto *apply = w.ctl<QPushButton>(QStringLiteral("BtnBRen"));
        w.findChild<QAction *>(QStringLiteral("N20"))->trigger();
        EXPECT_FALSE(w.ctl(QStringLiteral("sPanel10"))->isHidden());
        EXPECT_EQ(oldName->text(), QStringLiteral("A"));
        EXPECT_EQ(newName->text(), QStringLiteral("A"));
        EXPECT_FALSE(oldName->isEnabled());

        p.prompts.log.clear();
        apply->click();
        EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("message: Такое имя базы на этом диске уже существует")});
        newName->setText(QStringLiteral("Б"));
        QTest::keyClicks(newName, QStringLiteral("/:*?<>|\"\\v"));
        EXPECT_EQ(newName->text(), QStringLiteral("Бv"));
        apply->click();
        // The running program never renames its own open base: it orders and restarts.
        EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
        EXPECT_TRUE(QFileInfo::exists(bases + QStringLiteral("A/DBF")));
        EXPECT_TRUE(QFileInfo::exists(order()));
    }
    p.prompts.log.clear();
    Form1 next(p.session);
    next.FormCreate();
    EXPECT_FALSE(QFileInfo::exists(bases + QStringLiteral("A")));
    EXPECT_EQ(p.session.DBFDir, bases + QStringLiteral("Бv/DBF/"));
    EXPECT_TRUE(next.windowTitle().endsWith(QStringLiteral("    Локальная    ") + bases + QStringLiteral("Бv")));
    EXPECT_FALSE(QFileInfo::exists(order()));
}

TEST(RenamingWithoutBase, PanelShowsNoBaseAndCannotApply)
{
    TempProgram p;
    Form1 w(p.session);
    w.FormCreate();
    w.findChild<QAction *>(QStringLiteral("N20"))->trigger();
    EXPECT_EQ(w.ctl<QLineEdit>(QStringLiteral("EditOldName"))->text(), QStringLiteral("База не выбрана"));
    EXPECT_FALSE(w.ctl(QStringLiteral("BtnBRen"))->isEnabled());
    EXPECT_FALSE(w.ctl(QStringLiteral("EditNewName"))->isEnabled());
    w.ctl<QPushButton>(QStringLiteral("BtnBrenClose"))->click();
    EXPECT_TRUE(w.ctl(QStringLiteral("sPanel10"))->isHidden());
}
