// A change of tab over a large base (1 000 objects of 100 positions, 100 organisations of 200
// rows), put beside a plain read of the same table files in the same run. Every switch recounts
// the whole base from those files, so a switch should cost about one read of them.
#include "BenchBase.h"
#include "Form1.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"
#include "TableFile.h"
#include "TabSwitchController.h"
#include "TextLines.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

class QuietPrompts : public Prompts
{
public:
    void showMessage(const QString &) override {}
    void showBox(const QString &, const QString &, Icon) override {}
    void showError(const QString &) override {}
    Button ask(const QString &, const QString &, int, Icon) override { return No; }
    std::optional<QString> askPassword() override { return std::nullopt; }
    QString pickFolder(const QString &, const QString &) override { return {}; }
    void beep() override {}
};

class FixedClock : public Clock
{
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); }
};

// The window over the large base, without the start-up: the switch reads only the data folder.
struct SwitchBase
{
    QTemporaryDir dir;
    QString dbf;
    QStringList files; // every file a switch reads
    QString bigList;   // a 20 000-row list
    QuietPrompts prompts;
    FixedClock clock;
    SystemIdentity identity;
    SystemNetwork network;
    SystemLauncher launcher;
    SystemDrives drives;
    Session session;
    std::unique_ptr<Form1> form;
    TabSwitchController *tabs = nullptr;

    SwitchBase()
    {
        dbf = dir.path() + QStringLiteral("/DBF/");
        QDir().mkpath(dbf);
        QStringList objects, organisations;
        const QByteArray object = BenchBase::table(100, false);
        for (int i = 0; i < 1000; ++i) {
            objects.append(QStringLiteral("Объект %1").arg(i));
            SaveFile::write(dbf + objects.last() + QStringLiteral(".dat"), object);
        }
        const QByteArray organisation = BenchBase::table(200, true);
        for (int i = 0; i < 100; ++i) {
            organisations.append(QStringLiteral("Организация %1").arg(i));
            SaveFile::write(dbf + organisations.last() + QStringLiteral(".dat"), organisation);
        }
        bigList = dir.path() + QStringLiteral("/big.dat");
        SaveFile::write(bigList, BenchBase::table(20000, true));
        TextLines::write(dbf + QStringLiteral("Object.bin"), objects);
        TextLines::write(dbf + QStringLiteral("Vneshka.bin"), organisations);
        files.append(dbf + QStringLiteral("Object.bin"));
        for (const QString &o : objects)
            files.append(dbf + o + QStringLiteral(".dat"));
        files.append(dbf + QStringLiteral("Vneshka.bin"));
        for (const QString &o : organisations)
            files.append(dbf + o + QStringLiteral(".dat"));

        session.platform = {&prompts, &clock, &identity, &network, &launcher, &drives};
        session.ProgDir = dir.path() + QLatin1Char('/');
        session.DBFDir = dbf;
        session.WarnDays = QStringLiteral("30");
        session.OrgName = QStringLiteral("Предприятие");
        form = std::make_unique<Form1>(session);
        tabs = form->findChild<TabSwitchController *>();
    }

    void switchTo(const char *tab)
    {
        QTabWidget *pages = form->PageC1();
        pages->setCurrentIndex(pages->indexOf(form->ctl(QString::fromLatin1(tab))));
        tabs->PageC1Change();
    }

    qint64 rawReadNs() const
    {
        QElapsedTimer t;
        t.start();
        for (const QString &f : files)
            benchmark::DoNotOptimize(BenchBase::rawRead(f));
        return t.nsecsElapsed();
    }
};

SwitchBase &switchBase()
{
    static int argc = 1;
    static char name[] = "dravelin_bench";
    static char *argv[] = {name, nullptr};
    if (!qApp) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
    static SwitchBase base;
    return base;
}

// One switch to the tab, with its time as a multiple of one plain read of the files it reads.
void runSwitch(benchmark::State &state, const char *tab)
{
    SwitchBase &b = switchBase();
    qint64 raw = b.rawReadNs(); // warms the page cache too
    for (int i = 0; i < 4; ++i)
        raw = std::min(raw, b.rawReadNs());
    QElapsedTimer t;
    qint64 total = 0;
    for (auto _ : state) {
        t.start();
        b.switchTo(tab);
        total += t.nsecsElapsed();
    }
    state.counters["raw_ms"] = double(raw) / 1e6;
    state.counters["x_raw"] = double(total) / double(state.iterations()) / double(raw);
}

void BM_TabSwitchRawRead(benchmark::State &state)
{
    SwitchBase &b = switchBase();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.rawReadNs());
}

void BM_TabSwitchToList(benchmark::State &state)
{
    runSwitch(state, "TS2");
}

void BM_TabSwitchToReports(benchmark::State &state)
{
    runSwitch(state, "TS6");
}

// A 20 000-row list loaded into the window's list grid, whose handlers see every cell the load
// fills, as a multiple of one plain read of the file.
void BM_LoadListWithHandlers(benchmark::State &state)
{
    SwitchBase &b = switchBase();
    StringGrid &grid = *b.form->grid(QStringLiteral("SG1"));
    QElapsedTimer t;
    qint64 raw = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 5; ++i) {
        t.start();
        benchmark::DoNotOptimize(BenchBase::rawRead(b.bigList));
        raw = std::min(raw, t.nsecsElapsed());
    }
    qint64 total = 0;
    for (auto _ : state) {
        t.start();
        TableFile::LoadGridFromFile(b.bigList, grid);
        total += t.nsecsElapsed();
    }
    state.counters["x_raw"] = double(total) / double(state.iterations()) / double(raw);
}

BENCHMARK(BM_TabSwitchRawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToReports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadListWithHandlers)->Unit(benchmark::kMillisecond);

} // namespace
