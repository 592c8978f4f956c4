// The end of a run: what closing the main window, and destroying it after a restart, leaves in
// the program folder and in the base.
#include "TestSupport.h"

#include "Form1.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Date, time and tab expected at the start of the log-out journal line; the tests compare whole
// lines, so a record with any other time fails them.
const QString Stamp = QStringLiteral("15.03.2024 10:20:30\t");

// Fixture that starts one Form1 on a TempProgram and offers helpers for the lock line, the journal
// and an object's parameter file; each test calls start first, because dbf, baseDir and w are only
// set there.
class ShutDown : public ::testing::Test
{
protected:
    // Starts the window on a base (or none) with the machine online or not.
    void start(bool withBase, const QString &address)
    {
        // Without a base, dbf and baseDir stay empty, so journal() and openObject() would read
        // paths relative to nothing and must not be used.
        if (withBase) {
            dbf = p.makeBase();
            baseDir = p.path(QStringLiteral("Bases/Test/"));
        }
        // The address is set before the window is created so that FormCreate sees it; a test may
        // change it afterwards to show what the close reads.
        p.network.address = address;
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        // A nested folder holding a file, so the tests that expect TEMP to be gone show that the
        // close removes it with its contents, not just as an empty folder.
        QDir().mkpath(p.path(QStringLiteral("TEMP/inner")));
        writeBytes(p.path(QStringLiteral("TEMP/inner/file.txt")), "x");
    }
    // The lock line as this computer and user would write it into Busy.txt; the tests write it
    // themselves and then check whether the close removes the file.
    QString ownLock() const
    {
        return QStringLiteral("С базой работает ") + p.identity.computer + QLatin1Char(' ') + p.identity.user;
    }
    // Read again on each call, so a test can compare the journal before and after a close.
    QStringList journal() const { return fileLines(dbf + QStringLiteral("History.dat")); }
    // The whole journal line that one close is expected to append.
    QString logOut() const
    {
        return Stamp + QStringLiteral("Выход ") + p.identity.computer + QLatin1Char(' ') + p.identity.user;
    }
    // Opens an object as its panel would: caption, table and parameter names.
    void openObject(const QString &name, bool typeAName = true)
    {
        // Both files are copied from the base's mask files, so every opened object starts from the
        // same content.
        writeBytes(dbf + name + QStringLiteral(".dat"), readBytes(dbf + QStringLiteral("MaskObj.dat")));
        writeBytes(dbf + name + QStringLiteral("C.dat"), readBytes(dbf + QStringLiteral("MaskC.dat")));
        QTabWidget *pages = w->PageC1();
        // The fifth tab is captioned with the object's name, as the panel's own opening would do,
        // and the close then saves to that object's C.dat.
        pages->setTabText(pages->indexOf(w->ctl(QStringLiteral("TS5"))), name);
        // LoadGridFromFile returns a false value on success, so this asserts the load worked; an
        // ASSERT in a helper only leaves the helper, and the test goes on.
        ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + name + QStringLiteral("C.dat"), *w->grid(QStringLiteral("SG5C"))));
        // With typeAName false the loaded names stay unedited, which the later tests use to show
        // that unchanged names are not written back.
        if (typeAName)
            w->grid(QStringLiteral("SG5C"))->setCells(0, 3, QStringLiteral("Давление пара"));
    }
    // QStringList::value gives an empty string past the end, so a short file makes the comparison
    // fail instead of crashing.
    QString parameterName(const QString &object, int row) const
    {
        return fileLines(dbf + object + QStringLiteral("C.dat")).value(row);
    }

    // Fake program folder with its session, identity, network and prompts; since w is declared
    // after it, the window is destroyed before the folder.
    TempProgram p;
    QString dbf, baseDir;
    std::unique_ptr<Form1> w;
};

} // namespace

// Each case uses a fresh program: Busy.txt goes only when the machine is online and the line is
// this user's, while banned.txt and TEMP always go, a log-out line is appended, and no prompt
// appears.
TEST(ShutDownLock, BusyLockIsReleasedOnlyOnlineAndOnlyTheUsersOwn)
{
    const struct {
        const char *what;
        QString address;
        bool ownLock;
        bool lockStays;
    } cases[] = {
        {"online, own lock", QStringLiteral("10.0.0.5"), true, false},
        {"online, another user's lock", QStringLiteral("10.0.0.5"), false, true},
        {"offline, own lock", QStringLiteral("127.0.0.1"), true, true},
    };
    for (const auto &c : cases) {
        TempProgram p;
        const QString dbf = p.makeBase();
        const QString lock = p.path(QStringLiteral("Bases/Test/Busy.txt"));
        p.network.address = c.address;
        Form1 w(p.session);
        w.FormCreate();
        // Either this user's own lock line or a line naming another computer and user.
        const QString line = c.ownLock ? QStringLiteral("С базой работает ") + p.identity.computer + QLatin1Char(' ')
                + p.identity.user
                                       : QStringLiteral("С базой работает ДРУГОЙ-ПК petrov");
        writeBytes(lock, crlfLines({line}));
        // banned.txt gets the same line, to show it is removed whatever it holds.
        writeBytes(p.path(QStringLiteral("banned.txt")), crlfLines({line}));
        QDir().mkpath(p.path(QStringLiteral("TEMP/inner")));
        w.close();
        EXPECT_EQ(QFileInfo::exists(lock), c.lockStays) << c.what;
        EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("banned.txt")))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("TEMP")))) << c.what;
        EXPECT_EQ(fileLines(dbf + QStringLiteral("History.dat")).last(),
                  Stamp + QStringLiteral("Выход ") + p.identity.computer + QLatin1Char(' ') + p.identity.user)
            << c.what;
        EXPECT_TRUE(p.prompts.log.isEmpty()) << c.what << p.prompts.log.join('\n').toStdString();
    }
}

// Started offline and online by the time of the close: the lock still stays, so whether it is
// released depends on the address seen at start.
TEST_F(ShutDown, NetworkBackAfterAnOfflineStartLeavesTheLock)
{
    start(true, QStringLiteral("127.0.0.1"));
    writeBytes(baseDir + QStringLiteral("Busy.txt"), crlfLines({ownLock()}));
    p.network.address = QStringLiteral("10.0.0.5");
    w->close();
    EXPECT_TRUE(QFileInfo::exists(baseDir + QStringLiteral("Busy.txt")));
    // The log-out step reads the address again.
    EXPECT_EQ(p.session.CurrentIP, QStringLiteral("10.0.0.5"));
}

// Without a base only TEMP and banned.txt are removed; the program's own DBF/History.dat must be
// unchanged byte for byte, so no log-out record goes there.
TEST_F(ShutDown, WithoutBaseOnlyTheTemporaryFolderAndTheFlagGo)
{
    start(false, QStringLiteral("10.0.0.5"));
    // An empty banned.txt is removed too.
    writeBytes(p.path(QStringLiteral("banned.txt")), QByteArray());
    const QByteArray ownJournal = readBytes(p.path(QStringLiteral("DBF/History.dat")));
    w->close();
    EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("TEMP"))));
    EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("banned.txt"))));
    EXPECT_EQ(readBytes(p.path(QStringLiteral("DBF/History.dat"))), ownJournal);
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
}

// Two closes in a row still append only one log-out line, and the typed parameter name reaches the
// object's file.
TEST_F(ShutDown, CloseWritesOneLogOutAndSavesTheOpenObjectsParameterNames)
{
    start(true, QStringLiteral("10.0.0.5"));
    openObject(QStringLiteral("Котельная"));
    const qsizetype before = journal().size();
    w->close();
    // The second close must find the shutdown already done and write nothing more.
    w->close();
    EXPECT_EQ(journal().size(), before + 1);
    EXPECT_EQ(journal().last(), logOut());
    EXPECT_EQ(parameterName(QStringLiteral("Котельная"), 3), QStringLiteral("Давление пара"));
    // Typing into the column is possible again until the window goes.
    EXPECT_TRUE(w->grid(QStringLiteral("SG5C"))->hasOption(StringGrid::goEditing));
}

// Destroying the window without a close, as a restart does, writes no journal line and keeps
// Busy.txt and TEMP, yet still saves the open object's typed parameter name.
TEST_F(ShutDown, RestartEndsThroughTheDestructionAlone)
{
    start(true, QStringLiteral("10.0.0.5"));
    writeBytes(baseDir + QStringLiteral("Busy.txt"), crlfLines({ownLock()}));
    openObject(QStringLiteral("Котельная"));
    const QStringList before = journal();
    w.reset();
    EXPECT_EQ(journal(), before) << "no log-out record";
    EXPECT_TRUE(QFileInfo::exists(baseDir + QStringLiteral("Busy.txt")));
    EXPECT_TRUE(QFileInfo::exists(p.path(QStringLiteral("TEMP"))));
    EXPECT_EQ(parameterName(QStringLiteral("Котельная"), 3), QStringLiteral("Давление пара"));
}

TEST_F(ShutDown, ParameterNamesAreNotWrittenWhereTheyDoNotBelong)
{
    start(true, QStringLiteral("10.0.0.5"));
    // Read-only mode writes nothing into the base but the log-out record.
    openObject(QStringLiteral("Котельная"));
    const QByteArray names = readBytes(dbf + QStringLiteral("КотельнаяC.dat"));
    // Set after the window has started, so only the close and the destruction see read-only mode.
    p.session.readOnlyRun = true;
    w->close();
    w.reset();
    EXPECT_EQ(readBytes(dbf + QStringLiteral("КотельнаяC.dat")), names);
    EXPECT_EQ(journal().last(), logOut());

    // An object without a parameter file does not get one with the names of the last object.
    w = std::make_unique<Form1>(p.session);
    w->FormCreate();
    openObject(QStringLiteral("Цех 1"), false);
    // The grid still holds the names loaded before the file was removed; neither the close nor the
    // destruction may create the file from them.
    QFile::remove(dbf + QStringLiteral("Цех 1C.dat"));
    w->close();
    w.reset();
    EXPECT_FALSE(QFileInfo::exists(dbf + QStringLiteral("Цех 1C.dat")));

    // Names nobody changed are not written back over what the file holds by now, neither by the
    // close nor by the destruction that ends a restart.
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart" : "close");
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        openObject(QStringLiteral("Цех 2"), false);
        const QByteArray other = crlfLines({QStringLiteral("Параметр"), QStringLiteral("записано другим")});
        // Another writer replaces the file after it was loaded; the grid's names were never
        // edited, so neither path may write them back.
        writeBytes(dbf + QStringLiteral("Цех 2C.dat"), other);
        if (!restart)
            w->close();
        w.reset();
        EXPECT_EQ(readBytes(dbf + QStringLiteral("Цех 2C.dat")), other);
    }
}

// A parameter file that cannot be written is reported as an error naming the file, and the log-out
// record and the removal of TEMP still happen.
TEST_F(ShutDown, FailedSaveIsReportedAndTheCloseGoesOn)
{
    start(true, QStringLiteral("10.0.0.5"));
    openObject(QStringLiteral("Котельная"));
    // The parameter file cannot be replaced: a folder stands in its place.
    QFile::remove(dbf + QStringLiteral("КотельнаяC.dat"));
    // A folder with the file's name makes the write fail.
    QDir().mkpath(dbf + QStringLiteral("КотельнаяC.dat"));
    w->close();
    ASSERT_FALSE(p.prompts.log.isEmpty());
    const QString &told = p.prompts.log.last();
    EXPECT_TRUE(told.startsWith(QStringLiteral("error: При закрытии программы не записано:"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("КотельнаяC.dat")));
    EXPECT_EQ(journal().last(), logOut());
    EXPECT_FALSE(QFileInfo::exists(p.path(QStringLiteral("TEMP"))));
}

// All three features that filter events must be destroyed before the page control when the window
// is destroyed.
TEST(ShutDownOrder, FeaturesWatchingTheWidgetsGoBeforeTheWidgets)
{
    // The features that filter the widgets' events: were they left until the widgets go, their
    // filters would run on a window that is no longer whole.
    TempProgram p;
    auto w = std::make_unique<Form1>(p.session);
    w->FormCreate();
    QStringList gone;
    // watch fails the test if a child is missing, and otherwise records the name when the object
    // is destroyed; its ASSERT only leaves the lambda.
    const auto watch = [&gone](QObject *o, const QString &name) {
        ASSERT_NE(o, nullptr) << name.toStdString();
        QObject::connect(o, &QObject::destroyed, [&gone, name] { gone.append(name); });
    };
    // The features are looked up by object name among the window's direct children only.
    for (const char *feature : {"TabSwitch", "DragController", "UpdateController"})
        watch(w->findChild<QObject *>(QString::fromLatin1(feature), Qt::FindDirectChildrenOnly),
              QString::fromLatin1(feature));
    watch(w->PageC1(), QStringLiteral("PageC1"));
    w.reset();
    // All four destroyed signals must arrive during reset, with PageC1 last, after every feature.
    ASSERT_EQ(gone.size(), 4);
    EXPECT_EQ(gone.last(), QStringLiteral("PageC1")) << gone.join(QLatin1Char(' ')).toStdString();
}
