// Bases, archives and exchange seen from the user's side: the situations a user of a shared base
// runs into that the feature tests do not walk through end to end.
#include "TestSupport.h"

#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseDeletion.h"
#include "BaseSelection.h"
#include "FileOps.h"
#include "Form1.h"
#include "FtpServer.h"
#include "ReserveCopies.h"
#include "UpdateController.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

QAction *action(const Form1 &w, const char *name)
{
    return w.findChild<QAction *>(QString::fromLatin1(name));
}

// Menu items and buttons alike.
bool enabled(const Form1 &w, const char *name)
{
    if (QAction *a = action(w, name))
        return a->isEnabled();
    QWidget *c = w.ctl(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c && c->isEnabled();
}

QString ownLine(const TempProgram &p)
{
    return QStringLiteral("С базой работает ") + p.identity.computer + QLatin1Char(' ') + p.identity.user;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace

// A drive of the kind without a bases folder: the drive is remembered with the three default
// names, the program restarts, and the next start offers the three new bases of that kind. The
// bases folder is made only when a base is created.
TEST(ConformanceStorage, DriveWithoutBasesOffersThreeNewBasesAfterTheRestart)
{
    const struct {
        StorageKind kind;
        const char *drive;
        bool googleDisk;
        const char *message; // "%1" the drive root
    } cases[] = {
        {StorageKind::Local, "D", false, "На диске %1 базы не найдены"},
        {StorageKind::DiskO, "O", false, "На диске %1 базы не найдены"},
        {StorageKind::Google, "H", true, "На Гугл диске базы не найдены"},
    };
    for (const auto &c : cases) {
        const StorageInfo &info = storageInfo(c.kind);
        SCOPED_TRACE(info.driveCommand);
        TempProgram p;
        const QString root = p.path(QStringLiteral("drives/")) + QString::fromLatin1(c.drive) + QLatin1Char('/');
        QDir().mkpath(root + (c.googleDisk ? QStringLiteral("Мой диск") : QString()));
        p.drives.list = {root};
        const auto driveBefore = entries(root);
        {
            Form1 w(p.session);
            w.FormCreate();
            p.prompts.folders = {root};
            action(w, info.driveCommand)->trigger();
            EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: ") + QString::fromUtf8(c.message).replace(QStringLiteral("%1"), root));
            EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
        }
        Form1 next(p.session);
        next.FormCreate();
        EXPECT_EQ(action(next, info.driveCommand)->text(),
                  QStringLiteral("Диск ") + root + QStringLiteral("   Сменить диск\\Обновить список баз"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(action(next, info.baseItems[i])->text(), BaseSelection::defaultNames()[i]) << info.baseItems[i];
            EXPECT_TRUE(action(next, info.baseItems[i])->isEnabled()) << info.baseItems[i];
        }
        EXPECT_EQ(entries(root), driveBefore);
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("Мой диск/Dravelin Bases")));
    }
}

// Item 2 of Google Drive names the second line of its list: the existing base of that name is
// entered after "Да", and "Нет" leaves everything as it was.
TEST(ConformanceStorage, SecondGoogleItemEntersTheBaseOfTheSecondLine)
{
    for (Prompts::Button answer : {Prompts::Yes, Prompts::No}) {
        SCOPED_TRACE(answer == Prompts::Yes ? "yes" : "no");
        TempProgram p;
        const QString root = p.path(QStringLiteral("drives/G/"));
        const QString bases = root + QStringLiteral("Мой диск/Dravelin Bases");
        FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), bases + QStringLiteral("/Лаборатория/DBF"));
        FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), bases + QStringLiteral("/Цех 1/DBF"));
        writeBytes(p.path(QStringLiteral("WorkDG.txt")), crlfLines({root}));
        writeBytes(p.path(QStringLiteral("G_BaseList.txt")),
                   crlfLines({QStringLiteral("Цех 1"), QStringLiteral("Лаборатория"), QStringLiteral("Цех 3")}));
        Form1 w(p.session);
        w.FormCreate();
        p.prompts.log.clear();
        const auto before = snapshot(p.dir());
        p.prompts.answers = {answer};

        action(w, "GD2")->trigger();

        QStringList log{QStringLiteral("ask: База существует | Лаборатория уже существует.\rВы можете подключиться.\r"
                                       "\"Да\" - Подключиться.\r\"Нет\" - Отмена.")};
        if (answer == Prompts::No) {
            log.append(QStringLiteral("message: Отменено пользователем"));
            EXPECT_EQ(p.prompts.log, log);
            EXPECT_EQ(snapshot(p.dir()), before);
            EXPECT_TRUE(p.launcher.started.isEmpty());
            continue;
        }
        EXPECT_EQ(p.prompts.log, log);
        EXPECT_EQ(readBytes(p.path(QStringLiteral("Localis.txt"))),
                  crlfLines({bases + QStringLiteral("/Лаборатория/DBF/"), bases + QLatin1Char('/'),
                             QStringLiteral("Гугл диск"), QStringLiteral("Лаборатория")}));
        EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
    }
}

// A second user opens a base the first one holds: everything that would change the base or its
// copies is off for the whole run, and the caption says the base is only read.
TEST(ConformanceLock, SecondUserCannotChangeTheBaseOrItsCopies)
{
    const char *guarded[] = {"N7", "N4", "N6", "MenuDelBase", "MenuDelReserve", "N20", "BtnBRen", "G7"};
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign ? "foreign lock" : "free base");
        TempProgram p;
        p.makeBase();
        p.network.address = QStringLiteral("10.0.0.5");
        const QString busy = p.path(QStringLiteral("Bases/Test/Busy.txt"));
        const QString first = QStringLiteral("С базой работает LAB-2 petrov");
        if (foreign)
            writeBytes(busy, crlfLines({first}));
        Form1 w(p.session);
        w.FormCreate();
        for (const char *name : guarded) {
            // "Включить редактор базы" is off in the form; only reader mode turns it on.
            const bool expected = !foreign && QByteArray(name) != "N6";
            EXPECT_EQ(enabled(w, name), expected) << name;
        }
        EXPECT_EQ(w.windowTitle().endsWith(QStringLiteral(" - \"Только чтение\"")), foreign);
        if (foreign) {
            EXPECT_TRUE(p.prompts.log.value(0).startsWith(QStringLiteral("message: ") + first + QStringLiteral(".\r")));
            EXPECT_EQ(readBytes(p.path(QStringLiteral("banned.txt"))), crlfLines({first}));
        }
        EXPECT_EQ(readBytes(busy), crlfLines({foreign ? first : ownLine(p)}));
    }
}

// "Включить редактор базы" in a reader run: the user is told, the program restarts, and the new
// start takes the free base for editing.
TEST(ConformanceLock, EditorSwitchedBackOnTakesTheFreeBaseAtTheNextStart)
{
    TempProgram p;
    p.makeBase();
    p.network.address = QStringLiteral("10.0.0.5");
    const QString busy = p.path(QStringLiteral("Bases/Test/Busy.txt"));
    writeBytes(p.path(QStringLiteral("Reader.txt")), {});
    {
        Form1 w(p.session);
        w.FormCreate();
        EXPECT_FALSE(QFileInfo::exists(busy));
        EXPECT_TRUE(p.session.readOnly());
        w.findChild<BaseController *>()->N6Click();
        EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Редактор базы включен"));
        EXPECT_EQ(p.launcher.started, QStringList{p.session.ExecutablePath});
    }
    p.prompts.log.clear();
    Form1 next(p.session);
    next.FormCreate();
    EXPECT_EQ(readBytes(busy), crlfLines({ownLine(p)}));
    EXPECT_FALSE(p.session.readOnly());
    EXPECT_FALSE(next.windowTitle().endsWith(QStringLiteral(" - \"Только чтение\"")));
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
}

// Deleting a base: a base held by anyone, this user included, stays; the only base of a drive goes,
// and with it the bases folder, which the user is told after the deletion itself.
TEST(ConformanceDeletion, LockedBaseStaysAndTheOnlyBaseTakesItsFolderAlong)
{
    enum Lock { None, Own };
    for (Lock lock : {Own, None}) {
        SCOPED_TRACE(lock == Own ? "own lock" : "no lock");
        TempProgram p;
        const QString drive = p.path(QStringLiteral("D/"));
        const QString bases = drive + QStringLiteral("Dravelin Bases");
        p.drives.list = {drive};
        FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), bases + QStringLiteral("/A/DBF"));
        writeBytes(bases + QStringLiteral("/L_BaseList.txt"),
                   crlfLines({QStringLiteral("Новая база-1"), QStringLiteral("A"), QStringLiteral("Новая база-3")}));
        if (lock == Own)
            writeBytes(bases + QStringLiteral("/A/Busy.txt"), crlfLines({ownLine(p)}));
        const auto before = snapshot(p.dir());
        p.prompts.folders = {drive, bases + QStringLiteral("/A")};

        BaseDeletion(p.session).run();

        const QStringList picks{QStringLiteral("folder: Выделите диск и нажмите OK"),
                                QStringLiteral("folder: Выберите директорию с базами \"Dravelin Bases\"\r"
                                               "или конкретную базу и нажмите OK")};
        if (lock == Own) {
            EXPECT_EQ(p.prompts.log, picks + QStringList({QStringLiteral("message: Удаление невозможно.\r") + ownLine(p)}));
            EXPECT_EQ(snapshot(p.dir()), before);
            continue;
        }
        const QStringList told{QStringLiteral("message: База ") + bases
                                   + QStringLiteral("/A удалена\rВыполните обновление списка баз на этом диске"),
                               QStringLiteral("message: Базы отсутствуют")};
        EXPECT_EQ(p.prompts.log, picks + told);
        EXPECT_FALSE(QFileInfo::exists(bases));
        EXPECT_TRUE(QFileInfo::exists(drive));
    }
}

// Nine archives at a start: the start-up archive makes ten while the count stays nine, so one more
// can be made by hand; then the command is off, and the next start finds eleven and asks to delete.
TEST(ConformanceArchives, NineArchivesAllowOneMoreByHandThenTheLimit)
{
    TempProgram p;
    p.makeBase();
    const QString backUp = p.path(QStringLiteral("Bases/Test/BackUp/"));
    for (int i = 1; i <= 9; ++i)
        FileOps::CopyFiles(p.path(QStringLiteral("NulDBF")), backUp + QStringLiteral("%1.01.2024 - 08.00.00").arg(i, 2, 10, QLatin1Char('0')));
    ScriptedChooser chooser;
    const QString limit = QStringLiteral("message: Количество архивов базы достигло 10 шт.\r\nУдалите ненужные.\r\n"
                                         "Удаление облачных архивов займет некоторое время.\r\n"
                                         "Дождитесь сообщения об окончании процесса.");
    {
        Form1 w(p.session);
        w.findChild<ArchiveMenus *>()->setChooser(chooser.fn());
        w.FormCreate();
        w.findChild<ArchiveMenus *>()->awaitArchive(); // the start-up archive is written in the background
        EXPECT_EQ(entries(backUp).size(), 10);
        EXPECT_EQ(p.session.BackUpCount, 9);
        EXPECT_TRUE(action(w, "N18")->isEnabled());
        EXPECT_FALSE(p.prompts.log.contains(limit));

        p.clock.moment = p.clock.moment.addSecs(5);
        action(w, "N18")->trigger();
        EXPECT_EQ(p.prompts.log.last(), QStringLiteral("message: Оперативный архив базы 15.03.2024 - 10.20.35 создан"));
        EXPECT_EQ(p.session.BackUpCount, 10);
        EXPECT_FALSE(action(w, "N18")->isEnabled());
        EXPECT_EQ(entries(backUp).size(), 11);
    }
    p.prompts.log.clear();
    p.clock.advanceDays(1);
    Form1 next(p.session);
    next.findChild<ArchiveMenus *>()->setChooser(chooser.fn()); // the deletion dialog is cancelled
    next.FormCreate();
    EXPECT_TRUE(p.prompts.log.contains(limit)) << p.prompts.log.join('\n').toStdString();
    EXPECT_EQ(chooser.log, QStringList{QStringLiteral("Выберите для удаления архив с датой и временем")});
    EXPECT_EQ(p.session.BackUpCount, 11);
    EXPECT_EQ(entries(backUp).size(), 11);
    EXPECT_FALSE(action(next, "N18")->isEnabled());
}

namespace {

// The current base "Test" with a table, a photo and a drive D for reserve copies.
struct ReserveRun
{
    ReserveRun()
    {
        dbf = p.makeBase();
        EXPECT_FALSE(BaseSelection::read(p.session));
        base = p.session.BaseDir;
        drive = p.makeDrive();
        writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), crlfLines({QStringLiteral("№\tА"), QStringLiteral("\t")}));
        writeBytes(base + QStringLiteral("Photo/12345.jpg"), "photo");
    }
    QString make()
    {
        p.prompts.folders = {drive};
        reserve.make();
        return drive + QStringLiteral("/Dravelin Keeper/Test ") + p.session.ArchiveStamp;
    }

    TempProgram p;
    ScriptedChooser chooser;
    ReserveCopies reserve{p.session, chooser.fn()};
    QString dbf, base, drive;
};

} // namespace

TEST(ConformanceReserve, TwoCopiesInOneSecondShareTheFolderAndTheSecondWins)
{
    ReserveRun r;
    const QString first = r.make();
    writeBytes(r.dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"), "changed within the second");
    writeBytes(r.base + QStringLiteral("Photo/12345.jpg"), "new photo");
    const QString second = r.make();
    EXPECT_EQ(second, first);
    EXPECT_EQ(entries(r.drive + QStringLiteral("/Dravelin Keeper")), QStringList{QStringLiteral("Test 15.03.2024-10.20.30")});
    EXPECT_EQ(snapshot(second + QStringLiteral("/DBF")), snapshot(r.dbf));
    EXPECT_EQ(snapshot(second + QStringLiteral("/Photo")), snapshot(r.base + QStringLiteral("Photo")));
    EXPECT_EQ(r.p.prompts.log.filter(QStringLiteral("message: Резервный архив текущей базы")).size(), 2);
}

// A reserve copy of another base is accepted for restoring: the current base gets that base's data
// and photos.
TEST(ConformanceReserve, CopyOfAnotherBaseReplacesTheCurrentData)
{
    ReserveRun r;
    const QString other = r.drive + QStringLiteral("/Dravelin Keeper/Другая 01.02.2024-09.00.00");
    FileOps::CopyFiles(r.p.path(QStringLiteral("NulDBF")), other + QStringLiteral("/DBF"));
    addListTables(other + QStringLiteral("/DBF"));
    writeBytes(other + QStringLiteral("/DBF/Приборы КИП и А в РЕМОНТ.dat"), "the other base's repair list");
    writeBytes(other + QStringLiteral("/Photo/777.jpg"), "the other base's photo");
    r.p.prompts.folders = {r.drive};
    r.chooser.picks = {other};

    EXPECT_EQ(r.reserve.restore(), ReserveCopies::Outcome::Restart);

    EXPECT_EQ(snapshot(r.dbf), snapshot(other + QStringLiteral("/DBF")));
    EXPECT_EQ(snapshot(r.base + QStringLiteral("Photo")), snapshot(other + QStringLiteral("/Photo")));
    EXPECT_EQ(r.p.prompts.log.last(),
              QStringLiteral("message: База успешно восстановлена из архива.\r\nПрограмма будет перезапущена."));
}

// Deleting takes a reserve copy wherever the user has put it, not only in "Dravelin Keeper".
TEST(ConformanceReserve, CopyMovedOutOfTheKeeperCanStillBeDeleted)
{
    ReserveRun r;
    const QString moved = r.drive + QStringLiteral("/Старые копии/Test 01.02.2024-09.00.00");
    QDir().mkpath(QFileInfo(moved).absolutePath());
    ASSERT_TRUE(QDir().rename(r.make(), moved));
    r.p.prompts.log.clear();
    r.p.prompts.folders = {moved};

    r.reserve.remove();

    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_EQ(r.p.prompts.log.last(),
              QStringLiteral("message: Резервный архив базы\r") + QDir::toNativeSeparators(moved) + QStringLiteral("\rудален"));
    EXPECT_TRUE(QFileInfo(r.dbf).isDir());
}

// "Нет" to the update question downloads nothing; the question comes again when the user comes
// back to the program.
TEST(ConformanceUpdate, DeclinedUpdateIsOfferedAgainAtTheNextActivation)
{
    FtpServer server;
    ASSERT_TRUE(server.running());
    writeBytes(server.path(QStringLiteral("dravelin/version.txt")), "5.5.4.4\r\n");
    TempProgram p;
    writeBytes(p.path(QStringLiteral("Update.ini")),
               QStringLiteral("[UpdateServer]\nHost=127.0.0.1\nPort=%1\nUser=user\nPassword=pass\n").arg(server.port()).toUtf8());
    p.network.address = QStringLiteral("192.168.0.10");
    Form1 w(p.session);
    w.FormCreate();
    const QString work = p.path(QStringLiteral("cache/dravelin/update/"));
    w.findChild<UpdateController *>()->check().setWorkFolder(work);
    const QString question = QStringLiteral("ask: Есть новая версия | Обновить приложение сейчас?");

    // The check runs on a thread of its own: each activation waits for it to end.
    auto *controller = w.findChild<UpdateController *>();
    auto activate = [&w, controller] {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &e);
        QCoreApplication::processEvents();
        EXPECT_TRUE(waitUntil([controller] { return !controller->running(); }));
    };
    activate(); // answered "Нет"
    EXPECT_EQ(p.prompts.log, QStringList{question});
    EXPECT_FALSE(QFileInfo::exists(work));

    // The user works in another program and comes back.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    activate();
    EXPECT_EQ(p.prompts.log, QStringList({question, question}));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(p.launcher.started.isEmpty());
}
