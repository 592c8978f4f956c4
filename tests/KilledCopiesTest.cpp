#include "TestSupport.h"

#include "ArchiveMenus.h"
#include "BaseController.h"
#include "BaseSelection.h"
#include "DiskFaults.h"
#include "FileOps.h"
#include "Form1.h"
#include "OperationalArchives.h"
#include "ReserveCopies.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// The data and photo folders of a base; the journal without the log-in line of the start that
// came after.
struct BaseState
{
    QMap<QString, QByteArray> data, photo;
    bool operator==(const BaseState &) const = default;
};

// A base with an operational archive and a reserve copy of an earlier state, changed since. The
// commands that write copies are killed, or failed, at every step that changes the disk; then the
// next start runs on the base.
class KilledCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbf = p.makeBase();
        ASSERT_FALSE(BaseSelection::read(p.session));
        base = p.session.BaseDir;
        drive = p.makeDrive();
        addListTables(dbf);
        writeBytes(dbf + Table, crlfLines({InstrumentHeader, QStringLiteral("1\tМанометр\tМП-100\t1"), EmptyRow}));
        writeBytes(dbf + QStringLiteral("History.dat"), crlfLines({QStringLiteral("01.03.2024 08:00:00\tВход ПК-1 ivanov")}));
        writeBytes(base + QStringLiteral("Photo/1.jpg"), "photo");
        ASSERT_FALSE(archives.BackUpBase());
        archive = base + QStringLiteral("BackUp/") + p.session.ArchiveStamp;
        p.prompts.folders = {drive};
        reserve.make();
        copy = keeper() + QStringLiteral("/Test 15.03.2024-10.20.30");
        ASSERT_TRUE(QFileInfo::exists(copy + QStringLiteral("/Photo/1.jpg"))) << p.prompts.log.join('\n').toStdString();
        // The base goes on.
        writeBytes(dbf + Table, crlfLines({InstrumentHeader, QStringLiteral("1\tТермометр\tТТЖ\t2"), EmptyRow}));
        ASSERT_FALSE(SaveFile::append(dbf + QStringLiteral("History.dat"),
                                      crlfLines({QStringLiteral("14.03.2024 17:00:00\tВыход ПК-1 ivanov")}), true));
        writeBytes(base + QStringLiteral("Photo/2.jpg"), "new photo");
        p.clock.advanceDays(1);
        ASSERT_TRUE(FileOps::CopyFiles(base, pristine()));
        ASSERT_TRUE(FileOps::CopyFiles(keeper(), pristineKeeper()));
        current = state();
    }
    QString keeper() const { return drive + QStringLiteral("/Dravelin Keeper"); }
    QString pristine() const { return p.dir() + QStringLiteral("pristine/"); }
    QString pristineKeeper() const { return p.dir() + QStringLiteral("pristine keeper/"); }
    BaseState state() const { return {snapshot(base + QStringLiteral("DBF")), snapshot(base + QStringLiteral("Photo"))}; }
    // The base and the drive as they were after SetUp.
    void reset()
    {
        ASSERT_TRUE(FileOps::DeleteFolder(base));
        ASSERT_TRUE(FileOps::DeleteFolder(keeper()));
        ASSERT_TRUE(FileOps::CopyFiles(pristine(), base));
        ASSERT_TRUE(FileOps::CopyFiles(pristineKeeper(), keeper()));
        ASSERT_FALSE(BaseSelection::read(p.session));
        p.session.readOnlyRun = false;
    }
    // The number of disk changes the command makes.
    int stepsOf(const std::function<void()> &command)
    {
        reset();
        const DiskFaults counting(DiskFaults::Mode::Count);
        command();
        return counting.changes();
    }
    // The command with the disk dying or failing at one step; what it showed.
    QStringList runWith(DiskFaults::Mode mode, int at, const std::function<void()> &command)
    {
        reset();
        p.prompts.log.clear();
        const DiskFaults faults(mode, at);
        command();
        return p.prompts.log;
    }
    // The next start, with its tidy-up over: the base as it then stands, the journal without the
    // start's own log-in line.
    BaseState nextStart()
    {
        p.prompts.log.clear();
        {
            Form1 w(p.session);
            w.FormCreate();
            w.show();
            w.findChild<BaseController *>()->awaitTidyUp();
            w.findChild<ArchiveMenus *>()->awaitArchive();
            EXPECT_FALSE(w.windowTitle().endsWith(QStringLiteral("База не выбрана"))) << p.prompts.log.join('\n').toStdString();
        }
        EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
        BaseState s = state();
        QByteArray &journal = s.data[QStringLiteral("History.dat")];
        const qsizetype logIn = journal.lastIndexOf("\r\n", journal.size() - 3);
        EXPECT_TRUE(journal.mid(logIn + 2).contains(cp1251(QStringLiteral("\tВход "))));
        journal.truncate(logIn + 2);
        return s;
    }

    const QString Table = QStringLiteral("Приборы КИП и А СКЛАД.dat");
    TempProgram p;
    ScriptedChooser chooser;
    OperationalArchives archives{p.session, chooser.fn()};
    ReserveCopies reserve{p.session, chooser.fn()};
    QString dbf, base, drive, archive, copy;
    BaseState current;
};

} // namespace

enum class Restore { FromArchive, FromReserveCopy };

class KilledRestore : public KilledCopies, public ::testing::WithParamInterface<Restore>
{
};

// A restore killed at any step (a copy half made, its record half written, between the renames
// of one folder or of two, while the old folders go) or failing at any step: the next start finds
// the base, never judges it missing, and it is the old base or the restored one as a whole, data
// and photos alike, with the journal of the same one. Nothing of the restore is left in the base
// folder once the start's tidy-up is over. A restore that failed never said it succeeded.
TEST_P(KilledRestore, AtAnyStepLeavesTheOldBaseOrTheNew)
{
    const bool fromArchive = GetParam() == Restore::FromArchive;
    const std::function<void()> restore = [&] {
        if (!fromArchive)
            p.prompts.folders = {drive};
        chooser.picks = {fromArchive ? archive : copy};
        fromArchive ? void(archives.restore()) : void(reserve.restore());
    };
    const BaseState restored = fromArchive ? BaseState{snapshot(archive), current.photo}
                                           : BaseState{snapshot(copy + QStringLiteral("/DBF")), snapshot(copy + QStringLiteral("/Photo"))};
    const int steps = stepsOf(restore);
    ASSERT_GT(steps, 20);
    for (const DiskFaults::Mode mode : {DiskFaults::Mode::Kill, DiskFaults::Mode::FailOnce}) {
        bool sawOld = false, sawNew = false;
        for (int at = 1; at <= steps; ++at) {
            SCOPED_TRACE(std::string(mode == DiskFaults::Mode::Kill ? "killed" : "failed") + " at step " + std::to_string(at)
                         + " of " + std::to_string(steps));
            const QStringList shown = runWith(mode, at, restore);
            const BaseState after = nextStart();
            const bool old = after == current, isNew = after == restored;
            EXPECT_TRUE(old || isNew);
            sawOld = sawOld || old;
            sawNew = sawNew || isNew;
            if (mode == DiskFaults::Mode::FailOnce && old) {
                EXPECT_FALSE(shown.join('\n').contains(QStringLiteral("успешно"))) << shown.join('\n').toStdString();
            }
            EXPECT_EQ(entries(base), QStringList({QStringLiteral("BackUp"), QStringLiteral("Busy.txt"), QStringLiteral("DBF"),
                                                  QStringLiteral("Photo")}));
            for (const QString &e : entries(base + QStringLiteral("BackUp")))
                EXPECT_FALSE(e.startsWith(QLatin1Char('.'))) << e.toStdString();
        }
        EXPECT_TRUE(sawOld && sawNew);
    }
}

INSTANTIATE_TEST_SUITE_P(KilledCopies, KilledRestore, ::testing::Values(Restore::FromArchive, Restore::FromReserveCopy),
                         [](const ::testing::TestParamInfo<Restore> &info) {
                             return info.param == Restore::FromArchive ? "FromArchive" : "FromReserveCopy";
                         });

// A reserve copy killed or failed at any step leaves the base as it was. The next copy onto the
// drive finishes a copy that was complete and removes one that was not: the keeper then holds
// only whole copies of the base, and nothing hidden.
TEST_F(KilledCopies, ReserveCopyKilledOrFailedAtAnyStepLeavesOnlyWholeCopies)
{
    const auto make = [&] {
        p.prompts.folders = {drive};
        reserve.make();
    };
    const int steps = stepsOf(make);
    ASSERT_GT(steps, 20);
    const QString killed = keeper() + QStringLiteral("/Test 16.03.2024-10.20.30");
    const QString next = keeper() + QStringLiteral("/Test 16.03.2024-10.20.31");
    for (const DiskFaults::Mode mode : {DiskFaults::Mode::Kill, DiskFaults::Mode::FailOnce}) {
        for (int at = 1; at <= steps; ++at) {
            SCOPED_TRACE(std::string(mode == DiskFaults::Mode::Kill ? "killed" : "failed") + " at step " + std::to_string(at)
                         + " of " + std::to_string(steps));
            const QStringList shown = runWith(mode, at, make);
            EXPECT_EQ(state(), current);
            const bool made = QFileInfo::exists(killed);
            if (mode == DiskFaults::Mode::FailOnce && !made) {
                EXPECT_TRUE(shown.last().startsWith(QStringLiteral("error: Резервный архив текущей базы не создан.")))
                    << shown.join('\n').toStdString();
            }

            p.clock.moment = p.clock.moment.addSecs(1);
            make();
            p.clock.moment = p.clock.moment.addSecs(-1);
            QStringList expected = {QFileInfo(copy).fileName(), QFileInfo(next).fileName()};
            if (QFileInfo::exists(killed))
                expected.insert(1, QFileInfo(killed).fileName());
            EXPECT_EQ(entries(keeper()), expected);
            for (const QString &whole : {killed, next}) {
                if (!QFileInfo::exists(whole))
                    continue;
                EXPECT_EQ(snapshot(whole + QStringLiteral("/DBF")), current.data) << whole.toStdString();
                EXPECT_EQ(snapshot(whole + QStringLiteral("/Photo")), current.photo) << whole.toStdString();
            }
        }
    }
}
