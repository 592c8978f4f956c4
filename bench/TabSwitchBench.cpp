// A change of tab over the large base (140 000 instruments in 1 100 tables), through the shown
// window, put beside a plain read of the same table files in the same run. Every switch recounts
// the whole base from those files, so a switch should cost about one read of them.
#include "BenchBase.h"
#include "Form1.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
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
    QStringList all;   // every file of the data folder, which the whole-base views read
    QuietPrompts prompts;
    FixedClock clock;
    SystemIdentity identity;
    SystemNetwork network;
    SystemLauncher launcher;
    SystemDrives drives;
    Session session;
    std::unique_ptr<Form1> form;

    SwitchBase()
    {
        dbf = dir.path() + QStringLiteral("/DBF/");
        QDir().mkpath(dbf);
        all = BenchBase::writeLargeBase(dbf);
        // A switch recounts from the lists of objects and organisations and their tables.
        for (const QString &f : all) {
            const QString name = QFileInfo(f).fileName();
            const bool object = name.startsWith(QStringLiteral("Объект")) && !name.endsWith(QStringLiteral("C.dat"));
            if (object || name.startsWith(QStringLiteral("Организация")) || name.endsWith(QLatin1String(".bin")))
                files.append(f);
        }

        session.platform = {&prompts, &clock, &identity, &network, &launcher, &drives};
        session.ProgDir = dir.path() + QLatin1Char('/');
        session.DBFDir = dbf;
        session.WarnDays = QStringLiteral("30");
        session.OrgName = QStringLiteral("Предприятие");
        form = std::make_unique<Form1>(session);
        form->resize(1250, 800);
        form->show();
        QCoreApplication::processEvents();
    }

    void switchTo(const char *tab)
    {
        QTabWidget *pages = form->PageC1();
        // The change of tab runs the switch, as a click on the tab does.
        pages->setCurrentIndex(pages->indexOf(form->ctl(QString::fromLatin1(tab))));
        // The tab is usable once it is laid out and painted.
        QCoreApplication::processEvents();
    }

    qint64 rawReadNs(bool whole = false) const
    {
        QElapsedTimer t;
        t.start();
        for (const QString &f : whole ? all : files)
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

// One switch to the tab, with its time as a multiple of one plain read of the files it reads
// (the whole data folder for the whole-base views). Every switch starts from the first tab.
void runSwitch(benchmark::State &state, const char *tab, bool whole = false,
               const std::function<void(SwitchBase &)> &beforeEach = {})
{
    SwitchBase &b = switchBase();
    qint64 raw = b.rawReadNs(whole); // warms the page cache too
    for (int i = 0; i < 4; ++i)
        raw = std::min(raw, b.rawReadNs(whole));
    QElapsedTimer t;
    qint64 total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.switchTo("TS1");
        if (beforeEach)
            beforeEach(b);
        state.ResumeTiming();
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

// The same when the report differs from the one shown (the base changed since): the memo lays
// out every line again.
void BM_TabSwitchToReportsNewText(benchmark::State &state)
{
    runSwitch(state, "TS6", false, [](SwitchBase &b) {
        if (auto *memo = b.form->ctl<QPlainTextEdit>(QStringLiteral("sMemo1")))
            memo->clear();
    });
}

// "Паспорта и фото": the sectioned whole base in its grid.
void BM_TabSwitchToPassports(benchmark::State &state)
{
    runSwitch(state, "TS7", true);
}

// The schedule tab: the labelled whole base and the instrument list of the year.
void BM_TabSwitchToSchedule(benchmark::State &state)
{
    runSwitch(state, "TS9", true);
}

BENCHMARK(BM_TabSwitchRawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToReports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToReportsNewText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToPassports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TabSwitchToSchedule)->Unit(benchmark::kMillisecond);

} // namespace
