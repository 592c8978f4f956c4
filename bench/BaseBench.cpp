// Timings of the table paths that every start-up and tab switch runs, each put beside a plain
// read (or write) of the same bytes in the same run.
#include "BenchBase.h"
#include "InstrumentRow.h"
#include "SaveFile.h"
#include "StartUpBench.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "VerificationState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

using BenchBase::rawRead;
using BenchBase::table;

// A large base: 20 000 rows over the four lists, 1 000 objects of 100 positions, 100
// organisations of 200 rows, and one 20 000-row table.
struct BigBase
{
    // Removes its folder when destroyed. Since the base lives as a function-local static, the
    // files stay for the whole run and go at exit.
    QTemporaryDir dir;
    // Path of the 20 000-row warehouse list, the one file that the single-table timings read,
    // load, count and save.
    QString big;
    // The 1 000 object paths followed by the 100 organisation paths, in the order they are
    // written. Both place benchmarks walk the list in that order.
    QStringList placeTables;

    BigBase()
    {
        const QString dbf = dir.path() + QStringLiteral("/DBF/");
        QDir().mkpath(dbf);
        big = dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat");
        SaveFile::write(big, table(20000, true));
        // Integer division gives each of the other three lists 20000 / 3 = 6666 rows.
        for (const char *list : {"в ПОВЕРКУ", "в РЕМОНТ", "на СПИСАНИЕ"})
            SaveFile::write(dbf + QStringLiteral("Приборы КИП и А ") + QString::fromUtf8(list) + QStringLiteral(".dat"),
                            table(20000 / 3, true));
        // Built once and written 1 000 times, so every object file holds the same bytes.
        const QByteArray object = table(100, false);
        for (int i = 0; i < 1000; ++i) {
            placeTables.append(dbf + QStringLiteral("Объект %1.dat").arg(i));
            SaveFile::write(placeTables.last(), object);
        }
        const QByteArray organisation = table(200, true);
        for (int i = 0; i < 100; ++i) {
            placeTables.append(dbf + QStringLiteral("Организация %1.dat").arg(i));
            SaveFile::write(placeTables.last(), organisation);
        }
    }
};

BigBase &base()
{
    // Built on the first call. main calls base() before any timing, so writing the files is never
    // timed.
    static BigBase b;
    return b;
}

void BM_RawRead20000(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rawRead(base().big));
}

void BM_Load20000(benchmark::State &state)
{
    // The same grid is passed to every load; 14 matches the columns of the heading.
    StringGrid g(14, 2);
    for (auto _ : state)
        TableFile::LoadGridFromFile(base().big, g);
}

void BM_Count20000(benchmark::State &state)
{
    StringGrid g(14, 2);
    // Loaded once before the loop, so only the count is timed.
    TableFile::LoadGridFromFile(base().big, g);
    // A fixed day keeps the counts equal from run to run. End dates are 01.01.2024 plus n % 700
    // days, and 01.06.2024 is day 152, so rows with n % 700 below 152 have an end date before it.
    const QDate today(2024, 6, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(VerificationState::CountVerificationStates(g, today, 30));
}

void BM_RawWrite20000(benchmark::State &state)
{
    // The bytes are read once, outside the loop, so only the write is timed.
    const QByteArray bytes = rawRead(base().big);
    const QString out = base().dir.path() + QStringLiteral("/raw.dat");
    for (auto _ : state) {
        // Reopened with Truncate each iteration, so every pass writes the whole file from empty;
        // the destructor closes it.
        QFile f(out);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    }
}

void BM_Save20000(benchmark::State &state)
{
    StringGrid g(14, 2);
    TableFile::LoadGridFromFile(base().big, g);
    // A separate output keeps the big list intact for the other benchmarks.
    const QString out = base().dir.path() + QStringLiteral("/saved.dat");
    for (auto _ : state)
        TableFile::SaveGridToFile(out, g);
}

void BM_RawReadPlaces(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &t : base().placeTables)
            benchmark::DoNotOptimize(rawRead(t));
    }
}

// What every tab switch does: each object and organisation table once into the scratch grid.
void BM_LoadPlaces(benchmark::State &state)
{
    StringGrid g(14, 44);
    for (auto _ : state) {
        for (const QString &t : base().placeTables)
            TableFile::LoadTableIfExists(t, g);
    }
}

// The two place timings use milliseconds, since one iteration touches 1 100 files.
BENCHMARK(BM_RawRead20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Count20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWrite20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Save20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawReadPlaces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlaces)->Unit(benchmark::kMillisecond);

// Prints each path as a ratio to its plain read or write after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Prints the usual table first, then keeps each run's real time by name; a later run of
        // the same name overwrites it.
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // Each pair is a path and its plain counterpart, registered in the same unit, so the
        // quotient is unit-free.
        const std::pair<const char *, const char *> pairs[] = {{"BM_Load20000", "BM_RawRead20000"},
                                                                {"BM_Count20000", "BM_RawRead20000"},
                                                                {"BM_Save20000", "BM_RawWrite20000"},
                                                                {"BM_LoadPlaces", "BM_RawReadPlaces"}};
        for (const auto &[path, raw] : pairs) {
            // A pair is skipped when either side did not run, for instance under a benchmark
            // filter.
            if (m_times.count(path) && m_times.count(raw))
                std::printf("%-16s %.2fx %s\n", path, m_times[path] / m_times[raw], raw);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    // runStartWindow returns -1 unless the arguments ask for a start window, so the child
    // processes of the start-up timing end here before the benchmark library starts.
    if (const int code = runStartWindow(argc, argv); code >= 0)
        return code;
    // Kept so the start-up timings can launch this same program again.
    BenchBase::selfPath() = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    // Takes the benchmark flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    base(); // the files exist before the first timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
