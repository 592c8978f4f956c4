// The whole base of a large register (140 000 instruments in 1 100 tables): building the grid of
// the passports tab, the instrument list of the schedules tab, and the two filters of the list,
// each put beside one plain read of every file the build reads ("x raw" in the counters).
#include "BenchBase.h"
#include "ColumnFit.h"
#include "Cp1251.h"
#include "FileReads.h"
#include "PlanningGrid.h"
#include "SaveFile.h"
#include "StringGrid.h"
#include "WholeBaseFile.h"
#include "WholeBaseSearch.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

struct LargeBase
{
    QTemporaryDir dir;
    QString dbf;
    QStringList files; // every file the whole-base build reads
    qint64 bytes = 0;

    LargeBase()
    {
        dbf = dir.path() + QStringLiteral("/DBF/");
        QDir().mkpath(dbf);
        files = BenchBase::writeLargeBase(dbf);
        for (const QString &f : files)
            bytes += QFileInfo(f).size();
    }
};

LargeBase &base()
{
    static LargeBase b;
    return b;
}

using BenchBase::rawRead;

// One plain read of every file, the yardstick of every timing here (median of a few runs).
double rawReadSeconds()
{
    static const double seconds = [] {
        std::vector<double> runs;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            for (const QString &f : base().files)
                benchmark::DoNotOptimize(rawRead(f));
            runs.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return seconds;
}

// Times the body of every iteration and reports it as a multiple of one raw read.
template <typename Body>
void timed(benchmark::State &state, Body body)
{
    rawReadSeconds(); // the base exists and the yardstick is taken before the first timing
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        body(state);
        total += double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["x raw"] = total / double(state.iterations()) / rawReadSeconds();
}

void BM_WholeBaseRawRead(benchmark::State &state)
{
    timed(state, [](benchmark::State &) {
        for (const QString &f : base().files)
            benchmark::DoNotOptimize(rawRead(f));
    });
    state.counters["MB"] = double(base().bytes) / 1e6;
}

// Entering the passports tab: the sectioned whole base into SG7.
void BM_WholeBasePassports(benchmark::State &state)
{
    StringGrid sg7(14, 2);
    FileReads reads; // kept from build to build, as the window keeps it from switch to switch
    timed(state, [&](benchmark::State &) {
        reads.clear();
        const auto c = WholeBaseFile::build(base().dbf, WholeBaseFile::Layout::Sectioned, reads);
        WholeBaseFile::load(c, sg7, true);
    });
    state.counters["rows"] = sg7.RowCount();
}

// Entering the schedules tab: the labelled whole base into SG7, then the instrument list of SG9.
void BM_WholeBaseList(benchmark::State &state)
{
    StringGrid sg7(14, 2), sg9(27, 2);
    int listed = 0;
    FileReads reads;
    timed(state, [&](benchmark::State &) {
        reads.clear();
        const auto c = WholeBaseFile::build(base().dbf, WholeBaseFile::Layout::Labelled, reads);
        WholeBaseFile::load(c, sg7, false);
        listed = PlanningGrid::build(sg7, sg9, PlanningGrid::Mode::List, BenchBase::header(), 2025, QDate(2025, 6, 1));
    });
    state.counters["listed"] = listed;
}

// The instrument list of SG9 alone, built again from the same whole base as a repeated switch does.
void BM_PlanningList(benchmark::State &state)
{
    StringGrid sg7(14, 2), sg9(27, 2);
    WholeBaseFile::load(WholeBaseFile::build(base().dbf, WholeBaseFile::Layout::Labelled), sg7, false);
    int listed = 0;
    timed(state, [&](benchmark::State &) {
        listed = PlanningGrid::build(sg7, sg9, PlanningGrid::Mode::List, BenchBase::header(), 2025, QDate(2025, 6, 1));
    });
    state.counters["listed"] = listed;
}

// The filters over the full list; the list is rebuilt untimed before each run.
template <typename Filter>
void filterBench(benchmark::State &state, Filter filter)
{
    rawReadSeconds();
    StringGrid sg7(14, 2), sg9(27, 2);
    WholeBaseFile::load(WholeBaseFile::build(base().dbf, WholeBaseFile::Layout::Labelled), sg7, false);
    int left = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlanningGrid::build(sg7, sg9, PlanningGrid::Mode::List, BenchBase::header(), 2025, QDate(2025, 6, 1));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        int ticks = 0;
        filter(sg9, [&](int) {
            ++ticks;
            return WholeBaseSearch::Tick::Go;
        });
        total += double(t.nsecsElapsed()) / 1e9;
        left = sg9.RowCount() - 2;
    }
    state.counters["x raw"] = total / double(state.iterations()) / rawReadSeconds();
    state.counters["left"] = left;
}

void BM_HideByWord(benchmark::State &state)
{
    // "строка" takes every list and organisation row: 50 000 of the 140 000 go.
    const QByteArray word = Cp1251::encode(u"строка");
    filterBench(state, [&](StringGrid &g, const WholeBaseSearch::TickFn &tick) {
        WholeBaseSearch::hideByWord(g, word, tick);
    });
}

void BM_ShowOnly(benchmark::State &state)
{
    const QByteArray model = Cp1251::encode(u"мп-100-5");
    filterBench(state, [&](StringGrid &g, const WholeBaseSearch::TickFn &tick) {
        WholeBaseSearch::showOnly(g, 2, model, tick);
    });
}

// Fitting the columns of the passports view after it was built (a width table as the window's).
void BM_WholeBaseFit(benchmark::State &state)
{
    StringGrid sg7(14, 2);
    WholeBaseFile::load(WholeBaseFile::build(base().dbf, WholeBaseFile::Layout::Sectioned), sg7, true);
    auto advances = std::make_shared<std::array<int, 256>>();
    advances->fill(7);
    for (int b = 'A'; b <= 'Z'; ++b)
        (*advances)[size_t(b)] = 10;
    for (int b = 0xC0; b <= 0xDF; ++b) // А..Я
        (*advances)[size_t(b)] = 10;
    const ColumnFit::TextWidth width = ColumnFit::Advances{advances};
    timed(state, [&](benchmark::State &) { ColumnFit::fit(sg7, ColumnFit::Layout::WholeBase, 1250, width); });
}

} // namespace

BENCHMARK(BM_WholeBaseRawRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBasePassports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBaseList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanningList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBaseFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HideByWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowOnly)->Unit(benchmark::kMillisecond);
