// A menu sort of a 20 000-row list: the heaviest item, by end of verification, which sorts by
// the interval as text and then by the end date, put beside a plain sort of the same rows.
#include "BenchBase.h"
#include "Cp1251.h"
#include "InstrumentRow.h"
#include "Sorting.h"
#include "StringGrid.h"

#include <QDate>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

// Rows in no order: names, intervals and end dates scattered, many equal intervals.
std::vector<QByteArray> unsortedRows(int rows)
{
    std::vector<QByteArray> lines;
    lines.push_back(BenchBase::header());
    const char *intervals[] = {"12", "24", "6", "", "36", "12"};
    for (int r = 1; r <= rows; ++r) {
        const int k = int((r * 7919L) % rows); // a fixed scatter
        const QDate d1 = QDate(2022, 1, 1).addDays(k % 900);
        const QString interval = QString::fromLatin1(intervals[k % 6]);
        lines.push_back(Cp1251::encode(
            QStringLiteral("%1\tМанометр %2\tМП-100-%3\tЗ%4\t\t\t0-10 кгс/см2\t0,2\t1,5\t2019\t%5\t%6\t%7\t")
                .arg(r)
                .arg(k)
                .arg(k % 37)
                .arg(100000 + k)
                .arg(interval, interval.isEmpty() ? QString() : d1.toString(QStringLiteral("dd.MM.yyyy")),
                     interval.isEmpty() ? QString()
                                        : d1.addMonths(interval.toInt()).toString(QStringLiteral("dd.MM.yyyy")))));
    }
    lines.push_back(BenchBase::emptyRow());
    return lines;
}

void BM_Sort20000(benchmark::State &state)
{
    const std::vector<QByteArray> rows = unsortedRows(20000);
    const Sorting::Item &byEndDate = *Sorting::findItem(QStringLiteral("D2"));
    StringGrid grid(InstrumentColumns, 2);
    for (auto _ : state) {
        state.PauseTiming();
        grid.assign(rows, InstrumentColumns, 1);
        state.ResumeTiming();
        Sorting::sortByItem(grid, byEndDate);
        benchmark::DoNotOptimize(grid.rawLine(1).constData());
    }
}

} // namespace

// The floor: the same rows put in order by a plain sort of their bytes.
void BM_SortFloor20000(benchmark::State &state)
{
    const std::vector<QByteArray> rows = unsortedRows(20000);
    std::vector<QByteArray> lines;
    for (auto _ : state) {
        state.PauseTiming();
        lines = rows;
        state.ResumeTiming();
        std::sort(lines.begin(), lines.end());
        benchmark::DoNotOptimize(lines.front().constData());
    }
}

BENCHMARK(BM_SortFloor20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort20000)->Unit(benchmark::kMillisecond);
