/*
 * Tests the base lock (Busy.txt in the base folder), the read-only flag beside the program
 * (banned.txt), the reader-mode flag (Reader.txt), leaving a base, and the network watch. Most
 * cases go through a Form1 window built on a TempProgram with a prepared base. BaseRun makes the
 * base in its constructor, and start creates the window and runs FormCreate, so whatever is
 * planted between the two is what the start-up sees. Tests then check the files, the prompt log,
 * the window title, the enabled state of named actions and the launcher's list of restarts. One
 * test runs sixteen sessions on threads against one folder to check that only one of them takes
 * the lock.
 */
#include "TestSupport.h"

#include "BaseController.h"
#include "BaseSelection.h"
#include "BusyLock.h"
#include "DragController.h"
#include "FailingSave.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "NetworkWatch.h"
#include "StringGrid.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The lock line a start of this program's session writes; ForeignLine stands for any other user on
// any other computer.
const QString OwnLine = QStringLiteral("С базой работает WORKSTATION-OF-THE-METROLOGY-LAB ivanov");
const QString ForeignLine = QStringLiteral("С базой работает LAB-2 petrov");
// Suffix of the window title in a read-only run.
const QString ReadOnlyMark = QStringLiteral(" - \"Только чтение\"");

// A program with a selected base, started in a window.
struct BaseRun
{
    // By default a local base and a non-loopback address, so the start sees a network.
    explicit BaseRun(const QString &kind = BaseSelection::KindLocal, const QString &address = QStringLiteral("10.0.0.5"))
    {
        // makeBase returns the base's data folder; the base folder itself is Bases/Test/.
        dbf = p.makeBase(QStringLiteral("Test"), kind);
        base = p.path(QStringLiteral("Bases/Test/"));
        p.network.address = address;
    }
    // Must be called after any files are planted; FormCreate is where the lock, the flags and the
    // journal are handled.
    void start()
    {
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        controller = w->findChild<BaseController *>(QStringLiteral("BaseController"));
        // A failing ASSERT inside this helper returns only from start, not from the calling test.
        ASSERT_NE(controller, nullptr);
    }
    bool enabled(const char *name) const { return w->findChild<QAction *>(QString::fromLatin1(name))->isEnabled(); }
    QTimer *timerNet() const { return w->findChild<QTimer *>(QStringLiteral("TimerNet")); }
    QString busy() const { return base + QStringLiteral("Busy.txt"); }
    QString banned() const { return p.path(QStringLiteral("banned.txt")); }
    QString reader() const { return p.path(QStringLiteral("Reader.txt")); }
    QString localis() const { return p.path(QStringLiteral("Localis.txt")); }
    QByteArray journal() const { return readBytes(dbf + QStringLiteral("History.dat")); }
    // Counts the prompt log entries that contain the given text.
    int shown(const QString &part) const { return int(p.prompts.log.filter(part).size()); }

    TempProgram p;
    QString dbf, base;
    std::unique_ptr<Form1> w;
    BaseController *controller = nullptr;
};

// Joins the prompt log for failure output.
QString trace(const QStringList &log)
{
    return log.join(QLatin1Char('\n'));
}

} // namespace

TEST(BusyLock, StartUpTakesKeepsOrRefusesTheLock)
{
    enum Lock { Missing, Own, Foreign };
    const struct {
        bool readerMode;
        Lock lock;
        const char *lockAfter; // null: no lock file
        bool readOnly;
        const char *flag; // contents of banned.txt, null when there is none
    } cases[] = {
        {false, Missing, "own", false, nullptr},
        {false, Own, "own", false, nullptr},
        {false, Foreign, "foreign", true, "foreign"},
        {true, Missing, nullptr, true, ""},
        {true, Own, "own", true, ""},
        {true, Foreign, "foreign", true, "foreign"},
    };
    for (const auto &c : cases) {
        BaseRun r;
        const std::string where = "reader " + std::to_string(c.readerMode) + " lock " + std::to_string(c.lock);
        // An empty Reader.txt beside the program turns on reader mode.
        if (c.readerMode)
            writeBytes(r.reader(), {});
        if (c.lock != Missing)
            writeBytes(r.busy(), crlfLines({c.lock == Own ? OwnLine : ForeignLine}));
        r.start();

        const auto text = [](const char *who) {
            return QString::fromLatin1(who) == QLatin1String("own") ? OwnLine : ForeignLine;
        };
        if (c.lockAfter)
            EXPECT_EQ(readBytes(r.busy()), crlfLines({text(c.lockAfter)})) << where;
        else
            EXPECT_FALSE(QFileInfo::exists(r.busy())) << where;
        if (c.flag)
            EXPECT_EQ(readBytes(r.banned()), *c.flag ? crlfLines({text(c.flag)}) : QByteArray()) << where;
        else
            EXPECT_FALSE(QFileInfo::exists(r.banned())) << where;
        EXPECT_EQ(r.w->windowTitle().endsWith(ReadOnlyMark), c.readOnly) << where;
        // BusyLine records what the lock held before this start, and is empty when there was no
        // lock.
        EXPECT_EQ(r.p.session.BusyLine, c.lock == Missing ? QString() : text(c.lock == Own ? "own" : "foreign")) << where;

        // The foreign holder is named once, with the four lines of the refusal.
        const QString refusal = ForeignLine + QStringLiteral(".\rОдновременное редактирование Базы несколькими "
                                                             "пользователями не допускается\rВаш сеанс с базой "
                                                             "пройдет в режиме \"Только Чтение\"\rПовторите попытку позже");
        EXPECT_EQ(r.p.prompts.log.count(QStringLiteral("message: ") + refusal), c.lock == Foreign ? 1 : 0) << where;
        EXPECT_EQ(r.shown(QStringLiteral("Редактор базы отключен ")), c.readerMode ? 1 : 0) << where;
        // Nothing else is shown: e.g. a foreign lock in reader mode gives exactly two entries, the
        // refusal and the reader notice.
        EXPECT_EQ(r.p.prompts.log.size(), (c.lock == Foreign) + c.readerMode) << trace(r.p.prompts.log).toStdString();

        // A foreign lock leaves no way to the archives, the reader switches and the deletions; a
        // reader deletes nothing either.
        const bool foreign = c.lock == Foreign;
        // N4 is expected only in an editable run outside reader mode, N6 only in reader mode
        // without a foreign lock; the other three follow the read-only state.
        EXPECT_EQ(r.enabled("N4"), !foreign && !c.readerMode) << where;
        EXPECT_EQ(r.enabled("N6"), !foreign && c.readerMode) << where;
        EXPECT_EQ(r.enabled("N7"), !c.readOnly) << where;
        EXPECT_EQ(r.enabled("MenuDelBase"), !c.readOnly) << where;
        EXPECT_EQ(r.enabled("MenuDelReserve"), !c.readOnly) << where;
        // Nothing is written into a base that is only read; the journal still shows the reader.
        EXPECT_EQ(QFileInfo::exists(r.base + QStringLiteral("Photo")), !c.readOnly) << where;
        // The journal gets the entry line even in a read-only run.
        EXPECT_TRUE(r.journal().contains(cp1251(QStringLiteral("\tВход WORKSTATION-OF-THE-METROLOGY-LAB ivanov\r\n"))))
            << where;
    }
}

TEST(BusyLock, LeftOverFlagGoesAndTheBaseIsEdited)
{
    for (const char *address : {"127.0.0.1", "10.0.0.5"}) {
        BaseRun r(BaseSelection::KindLocal, QString::fromLatin1(address));
        // A flag left by an earlier read-only run, naming another holder.
        writeBytes(r.banned(), crlfLines({ForeignLine}));
        r.start();
        EXPECT_FALSE(QFileInfo::exists(r.banned())) << address;
        EXPECT_EQ(readBytes(r.busy()), crlfLines({OwnLine})) << address;
        EXPECT_FALSE(r.w->windowTitle().endsWith(ReadOnlyMark)) << address;
        // The watch runs only for a start that found a network.
        EXPECT_EQ(r.timerNet()->isActive(), QByteArray(address) != "127.0.0.1") << address;
    }
}

TEST(BusyLock, LockThatCannotBeWrittenGivesReadOnlyRun)
{
    // Something that is no lock file stands where the lock goes. A link is not followed, not even
    // to a file holding this user's own line: whoever planted it does not hand out the base.
    const struct {
        const char *name;
        std::function<void(const QString &busy, const QString &outside)> plant;
        const char *what;
    } cases[] = {
        {"folder", [](const QString &busy, const QString &) { QDir().mkpath(busy); }, "папка"},
        {"link to a file with the own line", [](const QString &busy, const QString &outside) {
             writeBytes(outside, crlfLines({OwnLine}));
             // The link points to a file that already holds this user's own line, so following it
             // would look like an own lock.
             QFile::link(outside, busy);
         }, "ссылка или особый файл"},
        {"named pipe", [](const QString &busy, const QString &) {
             ::mkfifo(QFile::encodeName(busy).constData(), 0644);
         }, "ссылка или особый файл"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BaseRun r;
        const QString outside = r.p.path(QStringLiteral("outside.txt"));
        c.plant(r.busy(), outside);
        // Captured before start so the test can show the planted object is left as it was.
        QFileInfo before(r.busy());
        r.start();
        ASSERT_FALSE(r.p.prompts.log.isEmpty());
        EXPECT_TRUE(r.p.prompts.log[0].startsWith(QStringLiteral("error: Не удалось занять базу.\r")))
            << trace(r.p.prompts.log).toStdString();
        // The error names the lock path in native separators and what stands there.
        EXPECT_TRUE(r.p.prompts.log[0].contains(QStringLiteral("%1 стоит %2.").arg(QDir::toNativeSeparators(r.busy()),
                                                                                   QString::fromUtf8(c.what))))
            << trace(r.p.prompts.log).toStdString();
        EXPECT_TRUE(r.p.prompts.log[0].endsWith(QStringLiteral("\rВаш сеанс с базой пройдет в режиме \"Только Чтение\"")));
        EXPECT_TRUE(r.p.session.readOnly());
        EXPECT_TRUE(r.w->windowTitle().endsWith(ReadOnlyMark));
        const QFileInfo after(r.busy());
        // Neither a link nor a folder may be replaced or removed by the failed take.
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isDir(), before.isDir());
    }
}

TEST(BusyLock, OnlyOneOfManySimultaneousStartsTakesTheLock)
{
    // Sixteen users start on the same base at the same moment, again and again: each time exactly
    // one edits and the others read, told whose the base is.
    constexpr int Users = 16, Rounds = 40;
    // One temporary folder holds the shared base and each user's program folder.
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/База/");
    QDir().mkpath(base);
    struct User
    {
        ScriptedPrompts prompts;
        FakeIdentity identity;
        Session session;
    };
    std::vector<std::unique_ptr<User>> users;
    for (int i = 0; i < Users; ++i) {
        auto u = std::make_unique<User>();
        u->identity.user = QStringLiteral("user%1").arg(i);
        u->session.platform.prompts = &u->prompts;
        u->session.platform.identity = &u->identity;
        // Separate program folders keep each user's banned.txt apart.
        u->session.ProgDir = dir.path() + QStringLiteral("/program%1/").arg(i);
        QDir().mkpath(u->session.ProgDir);
        // Every session points at the same base, so all sixteen race for the same Busy.txt.
        u->session.BaseDir = base;
        users.push_back(std::move(u));
    }
    for (int round = 0; round < Rounds; ++round) {
        // Each round starts with no lock, so every round is a fresh race.
        QFile::remove(base + QStringLiteral("Busy.txt"));
        std::vector<BusyLock::StartUp> outcome(Users);
        // The latch holds every thread until all sixteen have arrived, then releases them
        // together.
        std::latch go(Users);
        std::vector<std::thread> starts;
        for (int i = 0; i < Users; ++i) {
            users[size_t(i)]->session.BusyLine.clear();
            // Clears the previous round's flag and the line seen so the checks below see only this
            // round.
            QFile::remove(users[size_t(i)]->session.ProgDir + QStringLiteral("banned.txt"));
            starts.emplace_back([&, i] {
                go.arrive_and_wait();
                outcome[size_t(i)] = BusyLock::takeAtStartUp(users[size_t(i)]->session);
            });
        }
        for (std::thread &t : starts)
            t.join();
        const auto owners = std::count(outcome.begin(), outcome.end(), BusyLock::StartUp::Own);
        ASSERT_EQ(owners, 1) << "round " << round;
        const int owner = int(std::find(outcome.begin(), outcome.end(), BusyLock::StartUp::Own) - outcome.begin());
        // The file must hold exactly the winner's own line, not a mix of lines.
        const QString line = BusyLock::ownLine(users[size_t(owner)]->session);
        EXPECT_EQ(readBytes(base + QStringLiteral("Busy.txt")), crlfLines({line}));
        for (int i = 0; i < Users; ++i) {
            if (i == owner)
                continue;
            EXPECT_EQ(outcome[size_t(i)], BusyLock::StartUp::Foreign) << "round " << round << " user " << i;
            // Each loser records the winner's line as the holder and runs read-only.
            EXPECT_EQ(users[size_t(i)]->session.BusyLine, line);
            EXPECT_TRUE(users[size_t(i)]->session.readOnly());
        }
    }
}

TEST(BusyLock, ReleaseOnlyTheOwnLine)
{
    const struct {
        const char *lock; // null: no lock file
        bool baseSelected;
        bool remains;
    } cases[] = {{"own", true, false}, {"foreign", true, true}, {nullptr, true, false}, {"own", false, true}};
    for (const auto &c : cases) {
        TempProgram p;
        p.makeBase();
        // read sets BaseDir from the selection that makeBase wrote.
        ASSERT_FALSE(BaseSelection::read(p.session));
        const QString busy = p.session.BaseDir + QStringLiteral("Busy.txt");
        if (c.lock)
            writeBytes(busy, crlfLines({QByteArray(c.lock) == "own" ? OwnLine : ForeignLine}));
        if (!c.baseSelected)
            p.session.BaseDir.clear();
        // releaseIfOwn reports no error in every case, whether or not it removed anything.
        EXPECT_FALSE(BusyLock::releaseIfOwn(p.session));
        EXPECT_EQ(QFileInfo::exists(busy), c.remains) << (c.lock ? c.lock : "none");
    }
}

TEST(LeavingBase, LockJournalAndSelection)
{
    enum Case { OwnLock, ForeignLock, TempFolder, ReaderWithoutLock };
    for (Case c : {OwnLock, ForeignLock, TempFolder, ReaderWithoutLock}) {
        BaseRun r;
        const std::string where = "case " + std::to_string(c);
        if (c == ForeignLock)
            writeBytes(r.busy(), crlfLines({ForeignLine}));
        if (c == ReaderWithoutLock)
            writeBytes(r.reader(), {});
        r.start();
        // An upload's temporary folder beside the program, created after start.
        if (c == TempFolder)
            writeBytes(r.p.path(QStringLiteral("TEMP/Base.zip")), "zip");
        // Cleared so only messages from leaving are checked.
        r.p.prompts.log.clear();
        // Moves the clock on so the exit line carries a time after the entry line.
        r.p.clock.advanceDays(1);

        // Leaving empties the selection, restarts the executable, writes the exit line to the
        // journal and removes TEMP.
        r.controller->MenuOutGroupClick();

        EXPECT_EQ(readBytes(r.localis()), QByteArray()) << where;
        EXPECT_EQ(r.p.launcher.started, QStringList{r.p.session.ExecutablePath}) << where;
        EXPECT_TRUE(r.journal().endsWith(cp1251(QStringLiteral("16.03.2024 10:20:30\tВыход WORKSTATION-OF-THE-METROLOGY-LAB ivanov\r\n"))))
            << where;
        EXPECT_FALSE(QFileInfo::exists(r.p.path(QStringLiteral("TEMP")))) << where;
        switch (c) {
        case OwnLock:
            EXPECT_FALSE(QFileInfo::exists(r.busy()));
            break;
        case ForeignLock:
            EXPECT_EQ(readBytes(r.busy()), crlfLines({ForeignLine}));
            EXPECT_FALSE(QFileInfo::exists(r.banned()));
            break;
        case TempFolder:
            // Only the upload's folder goes; the lock stays for the next start of this user.
            EXPECT_EQ(readBytes(r.busy()), crlfLines({OwnLine}));
            break;
        case ReaderWithoutLock:
            EXPECT_FALSE(QFileInfo::exists(r.busy()));
            // The reader flag stays across leaving a base.
            EXPECT_TRUE(QFileInfo::exists(r.reader()));
            break;
        }
        // Leaving shows nothing in any of the four cases.
        EXPECT_TRUE(r.p.prompts.log.isEmpty()) << trace(r.p.prompts.log).toStdString();
    }
}

TEST(LeavingBase, SelectionThatCannotBeEmptiedKeepsTheBase)
{
    BaseRun r;
    r.start();
    const QByteArray journal = r.journal();
    QFile::remove(r.localis());
    QDir().mkpath(r.localis()); // a folder in the way of the selection file
    r.controller->MenuOutGroupClick();
    // One error and nothing more: the selection could not be emptied.
    ASSERT_EQ(r.p.prompts.log.size(), 1);
    EXPECT_TRUE(r.p.prompts.log[0].startsWith(QStringLiteral("error: ")));
    // No restart, the lock is kept and no exit line is added, so the run stays on its base.
    EXPECT_TRUE(r.p.launcher.started.isEmpty());
    EXPECT_EQ(readBytes(r.busy()), crlfLines({OwnLine}));
    EXPECT_EQ(r.journal(), journal);
}

TEST(ReaderMode, SwitchesReleaseTheOwnLockAndRestart)
{
    // "Отключить редактор базы" while holding the lock.
    BaseRun r;
    r.start();
    // Writes the reader flag, releases the own lock and restarts once.
    r.controller->N4Click();
    EXPECT_TRUE(QFileInfo::exists(r.reader()));
    EXPECT_FALSE(QFileInfo::exists(r.busy()));
    EXPECT_EQ(r.p.launcher.started.size(), 1);

    // The next start reads the base and takes no lock.
    BaseRun next;
    writeBytes(next.reader(), {});
    next.start();
    EXPECT_FALSE(QFileInfo::exists(next.busy()));
    EXPECT_EQ(next.p.prompts.log, QStringList{QStringLiteral("message: Редактор базы отключен ")});

    // "Включить редактор базы": the flag goes, the user is told, the new start takes the lock.
    next.controller->N6Click();
    EXPECT_FALSE(QFileInfo::exists(next.reader()));
    EXPECT_EQ(next.p.prompts.log.last(), QStringLiteral("message: Редактор базы включен"));
    EXPECT_EQ(next.p.launcher.started.size(), 1);

    // Another user's lock is never released by the switch.
    BaseRun foreign;
    writeBytes(foreign.busy(), crlfLines({ForeignLine}));
    foreign.start();
    // With a foreign lock the switch leaves that lock as it found it.
    foreign.controller->N4Click();
    EXPECT_EQ(readBytes(foreign.busy()), crlfLines({ForeignLine}));
}

TEST(ReaderMode, FailedSwitchIsReportedWithoutRestart)
{
    BaseRun r;
    r.start();
    QDir().mkpath(r.reader() + QStringLiteral("/x")); // a non-empty folder cannot be a flag nor be removed as one
    // The flag path is a non-empty folder, so the switch fails with an error and does not say it
    // succeeded.
    r.controller->N6Click();
    ASSERT_FALSE(r.p.prompts.log.isEmpty());
    EXPECT_TRUE(r.p.prompts.log.last().startsWith(QStringLiteral("error: ")));
    EXPECT_EQ(r.shown(QStringLiteral("Редактор базы включен")), 0);

    QDir(r.reader()).removeRecursively();
    QDir().mkpath(r.reader() + QStringLiteral("/x"));
    r.controller->N4Click();
    EXPECT_TRUE(r.p.prompts.log.last().startsWith(QStringLiteral("error: ")));
    // After the failed switch the own lock stays and no restart happens.
    EXPECT_EQ(readBytes(r.busy()), crlfLines({OwnLine}));
    EXPECT_TRUE(r.p.launcher.started.isEmpty());
}

TEST(NetworkWatch, LostNetworkOrBaseFolder)
{
    const QString noNetwork = QStringLiteral(
        "message: Нештатная ситуация!\rНет Интернета!\rПрограмма будет переведена в режим работы \"Без Интернета!\".\r"
        "В этом режиме Локальные базы доступны.\rВы остались владельцем облачной базы.\r"
        "До Вашего возвращения к базе и штатного выхода из неё,\r"
        "остальные пользователи группы не смогут её редактировать.");
    enum Event { Nothing, NetworkLost, FolderDeleted, FolderRenamed };
    const struct {
        const char *kind;
        Event event;
        bool restart;
        bool watching; // the timer still runs
        const char *message; // "%1" the base folder
    } cases[] = {
        {"Локальная", Nothing, false, true, nullptr},
        {"Гугл диск", Nothing, false, true, nullptr},
        {"Локальная", NetworkLost, false, false, nullptr},
        {"Гугл диск", NetworkLost, true, false, "no network"},
        {"Диск-О", NetworkLost, true, false, "no network"},
        {"Диск-О", FolderDeleted, true, false, "lost"},
        {"Локальная", FolderRenamed, true, false, "lost"},
    };
    for (const auto &c : cases) {
        BaseRun r(QString::fromUtf8(c.kind));
        // The reader flag is planted too, so the test can check the flag also goes on a restart.
        writeBytes(r.p.path(QStringLiteral("Reader.txt")), {}); // reader mode: the flag must go too
        // An own lock is planted so the test can show the watch never touches it.
        writeBytes(r.busy(), crlfLines({OwnLine}));
        r.start();
        r.p.prompts.log.clear();
        const std::string where = std::string(c.kind) + " event " + std::to_string(c.event);
        // Snapshot of a data file, to show the watch writes nothing into the base.
        const QByteArray table = readBytes(r.dbf + QStringLiteral("Mask.dat"));
        switch (c.event) {
        case Nothing:
            break;
        case NetworkLost:
            // A loopback address is how the scripted network reports that the network is gone.
            r.p.network.address = QStringLiteral("127.0.0.1");
            break;
        case FolderDeleted:
            QDir(r.base).removeRecursively();
            break;
        case FolderRenamed:
            QDir().rename(r.base, r.p.path(QStringLiteral("Bases/Test 2")));
            // Follows the rename so the checks below read the moved folder.
            r.base = r.p.path(QStringLiteral("Bases/Test 2/"));
            r.dbf = r.base + QStringLiteral("DBF/");
            break;
        }
        // Runs one tick directly instead of waiting for the timer.
        r.controller->TimerNetTimer();

        EXPECT_EQ(r.p.launcher.started.size(), c.restart ? 1 : 0) << where;
        EXPECT_EQ(r.timerNet()->isActive(), c.watching) << where;
        QStringList expected;
        if (c.message && QByteArray(c.message) == "no network")
            expected.append(noNetwork);
        else if (c.message)
            expected.append(QStringLiteral("message: Связь с базой ") + r.p.path(QStringLiteral("Bases/Test"))
                            + QStringLiteral("/ потеряна\rВозможные причины:\rНет Интернета,\r"
                                             "Облачный сервис не запущен,\rбаза удалена или переименована.\r"
                                             "Программа перезапустится в состояние \"База не выбрана\".\r"
                                             "Выполните обновление имён баз на этом диске."));
        EXPECT_EQ(r.p.prompts.log, expected) << where;
        // The selection file is emptied exactly when a restart happens.
        EXPECT_EQ(readBytes(r.localis()).isEmpty(), c.restart) << where;
        // The flag written at the reader-mode start is removed only on the restart path.
        EXPECT_EQ(QFileInfo::exists(r.banned()), !c.restart) << where;
        // The base itself is never touched: the user stays the holder of the lock.
        if (c.event != FolderDeleted) {
            EXPECT_EQ(readBytes(r.busy()), crlfLines({OwnLine})) << where;
            EXPECT_EQ(readBytes(r.dbf + QStringLiteral("Mask.dat")), table) << where;
        }
    }
}

TEST(NetworkWatch, SelectionThatCannotBeEmptiedStopsWithoutRestart)
{
    BaseRun r(BaseSelection::KindGoogle);
    r.start();
    r.p.prompts.log.clear();
    QFile::remove(r.localis());
    // A non-empty folder at the selection path, so emptying the selection fails.
    QDir().mkpath(r.localis() + QStringLiteral("/x"));
    r.p.network.address = QStringLiteral("127.0.0.1");
    r.controller->TimerNetTimer();
    ASSERT_EQ(r.p.prompts.log.size(), 1);
    EXPECT_TRUE(r.p.prompts.log[0].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(r.p.launcher.started.isEmpty());
    // On that failure there is one error and no restart, and the watch is still stopped.
    EXPECT_FALSE(r.timerNet()->isActive());
}

// A second start of the same user on the same computer while the first run has the base open (a
// double click) reads only: it names the lock's holder, writes no flag (the first run stays
// editable), tidies nothing of the first run's away, and leaves the lock to it when it ends. Once
// the first run has ended, whichever way, the next start edits.
TEST(BusyLock, SecondStartOfTheSameUserReadsOnly)
{
    BaseRun first;
    first.start();
    ASSERT_FALSE(first.p.session.readOnly());
    // A backup folder still being written by the first run; a second start must not remove it.
    const QString writing = first.base + QStringLiteral("BackUp/.01.01.2024 - 08.00.00.part/Guard.cat");
    writeBytes(writing, "being written");

    // The second run shares the platform, the program folder and the executable, but has its own
    // Session.
    auto secondRun = [&first](Session &s) {
        s.platform = first.p.session.platform;
        s.ProgDir = first.p.session.ProgDir;
        s.ExecutablePath = first.p.session.ExecutablePath;
        auto w = std::make_unique<Form1>(s);
        w->FormCreate();
        return w;
    };
    first.p.prompts.log.clear();
    {
        Session second;
        const auto w = secondRun(second);
        EXPECT_TRUE(second.readOnly());
        EXPECT_TRUE(w->windowTitle().endsWith(ReadOnlyMark));
        EXPECT_FALSE(w->findChild<QAction *>(QStringLiteral("N7"))->isEnabled());
        // The holder named is the user's own line, as the lock already holds it.
        EXPECT_EQ(first.shown(OwnLine + QStringLiteral(".\rОдновременное редактирование Базы")), 1)
            << trace(first.p.prompts.log).toStdString();
        // No flag is written, so the first run stays editable.
        EXPECT_FALSE(QFileInfo::exists(first.banned()));
        EXPECT_FALSE(first.p.session.readOnly());
        EXPECT_TRUE(QFileInfo::exists(writing));

        // Neither shutdown nor releaseIfOwn on the second session may remove the first run's lock.
        BusyLock::releaseAtShutDown(second);
        EXPECT_EQ(BusyLock::releaseIfOwn(second), std::nullopt);
        EXPECT_EQ(readBytes(first.busy()), crlfLines({OwnLine}));
    }

    // The first run ends without letting the lock go (a crash): its own line stays, the next
    // start of this user edits at once.
    first.w.reset();
    // Releasing busyHold after dropping the window leaves the own line in the lock, the state
    // after a crash.
    first.p.session.busyHold.release();
    Session third;
    const auto w = secondRun(third);
    // A start that finds only its own line edits at once.
    EXPECT_FALSE(third.readOnly());
    EXPECT_FALSE(w->windowTitle().endsWith(ReadOnlyMark));
}

// The flag beside the program is shared by every run started from that folder, and each of them
// removes it at its start and its close. A run that reads only stays so whatever the others do
// with the flag, and whether or not the flag could be written at all.
TEST(BusyLock, ReadOnlyRunStaysReadOnlyWhenAnotherRunRemovesTheFlag)
{
    const struct {
        const char *what;
        bool foreignLock, readerMode, flagUnwritable;
    } cases[] = {
        {"another user's lock", true, false, false},
        {"reader mode", false, true, false},
        {"another user's lock, the flag cannot be written", true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BaseRun first;
        const QString warehouse = first.dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat");
        // Two instrument rows, so an edit or a drag in a read-only run would change this file.
        writeBytes(warehouse,
                   crlfLines({InstrumentHeader, QStringLiteral("1\tТермометр\tТТЖ\tF1\t\t\t\t\t\t\t\t\t\t"),
                              QStringLiteral("2\tБарометр\tБАММ\tF2\t\t\t\t\t\t\t\t\t\t"), EmptyRow}));
        if (c.foreignLock)
            writeBytes(first.busy(), crlfLines({ForeignLine}));
        if (c.readerMode)
            writeBytes(first.reader(), {});
        {
            // The failing save covers banned.txt only while start runs, and is dropped at the end
            // of this block.
            std::optional<FailingSave> fullDisk;
            if (c.flagUnwritable)
                fullDisk.emplace(QStringLiteral("banned.txt"));
            first.start();
        }
        ASSERT_TRUE(first.p.session.readOnly());
        EXPECT_EQ(QFileInfo::exists(first.banned()), !c.flagUnwritable);
        // When the flag cannot be written, one message naming banned.txt is shown.
        EXPECT_EQ(first.shown(QStringLiteral("banned.txt")), c.flagUnwritable ? 1 : 0)
            << trace(first.p.prompts.log).toStdString();
        // A shown, exposed window is needed for the mouse events below to reach the grid.
        first.w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.w.get()));

        // A second run from the same program folder starts and closes: both remove the flag.
        {
            Session second;
            second.platform = first.p.session.platform;
            second.ProgDir = first.p.session.ProgDir;
            second.ExecutablePath = first.p.session.ExecutablePath;
            Form1 w(second);
            w.FormCreate();
            w.close();
        }
        // The second run removed the flag, yet the first run must stay read-only.
        EXPECT_FALSE(QFileInfo::exists(first.banned()));
        const QByteArray table = readBytes(warehouse);

        first.w->findChild<QAction *>(QStringLiteral("S1_Name"))->trigger();
        GridView *sg1 = first.w->view(QStringLiteral("SG1"));
        const QPoint row1 = sg1->cellRect(ColName, 1).center();
        // A left press on a row must not start a drag in a read-only run.
        QTest::mousePress(sg1->viewport(), Qt::LeftButton, {}, row1);
        EXPECT_FALSE(first.w->findChild<DragController *>()->dragging());
        QTest::mouseRelease(sg1->viewport(), Qt::LeftButton, {}, row1);
        // A middle click must not open a cell editor either.
        QTest::mousePress(sg1->viewport(), Qt::MiddleButton, {}, row1);
        QTest::mouseRelease(sg1->viewport(), Qt::MiddleButton, {}, row1);
        EXPECT_EQ(cellEditor(*sg1), nullptr);
        EXPECT_FALSE(sg1->grid()->hasOption(StringGrid::goEditing));

        EXPECT_TRUE(first.p.session.readOnly());
        // The row still shows its loaded name after the clicks.
        EXPECT_EQ(first.w->grid(QStringLiteral("SG1"))->Cells(ColName, 1), QStringLiteral("Термометр"));
        first.w->close();
        // Closing a read-only run leaves the table file exactly as it was.
        EXPECT_EQ(readBytes(warehouse), table);
    }
}
