#include "ColumnFit.h"

#include "StringGrid.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <vector>

namespace ColumnFit {
namespace {

bool among(int col, std::initializer_list<int> cols)
{
    return std::find(cols.begin(), cols.end(), col) != cols.end();
}

// Cells a thread measures at the least: below that its start costs more than its share saves.
constexpr qint64 CellsPerThread = 100000;
constexpr unsigned MaxThreads = 4;

// Widest text of each stale column below `last` over the rows [first, end). Each line is scanned
// once for its TABs up to the last stale cell; the cells past it are not looked at.
// wider(text, widest) gives the larger of the text's width and widest.
template<typename Wider>
std::vector<int> measureRows(const StringGrid &grid, int first, int end, const std::vector<char> &stale, size_t last,
                             const Wider &wider)
{
    std::vector<int> widest(last, 0);
    std::vector<qsizetype> tabs(last);
    for (int r = first; r < end; ++r) {
        const QByteArrayView line = grid.rawLine(r);
        const int found = tabsOfLine(line, tabs.data(), int(last));
        // Cells 0..found are in the line, the last of them running to its end.
        const size_t cells = std::min(size_t(found) + 1, last);
        qsizetype begin = 0;
        for (size_t c = 0; c < cells; ++c) {
            const qsizetype stop = c < size_t(found) ? tabs[c] : line.size();
            if (stale[c] && stop > begin)
                widest[c] = wider(line.sliced(begin, stop - begin), widest[c]);
            begin = stop + 1;
        }
    }
    return widest;
}

std::vector<int> measureBlock(const StringGrid &grid, int first, int end, const TextWidth &width,
                              const std::vector<char> &stale, size_t last)
{
    if (const Advances *advances = width.target<Advances>()) {
        const qsizetype most = *std::max_element(advances->table->begin(), advances->table->end());
        return measureRows(grid, first, end, stale, last, [&](QByteArrayView text, int widest) {
            // No text is wider than its length times the widest byte's advance: a cell that
            // cannot be the widest is not summed.
            if (text.size() * most <= widest)
                return widest;
            return std::max(widest, (*advances)(text));
        });
    }
    return measureRows(grid, first, end, stale, last,
                       [&](QByteArrayView text, int widest) { return std::max(widest, width(text)); });
}

// Widest text of the wanted columns that the cache does not hold, reading each line once from
// its start to its last wanted cell: a line of thousands of cells costs as much as its cells,
// not the square of them. A large grid is split into blocks of rows measured at once on a few
// threads. Columns not wanted are left as the cache has them.
void measure(const StringGrid &grid, const TextWidth &width, const std::vector<bool> &wanted, Cache &cache)
{
    const size_t cols = size_t(grid.ColCount());
    if (cache.grid != &grid || cache.rowsStamp != grid.rowsStamp() || cache.widest.size() != cols) {
        cache.grid = &grid;
        cache.rowsStamp = grid.rowsStamp();
        cache.columnStamps.assign(cols, 0);
        cache.widest.assign(cols, 0);
    }
    std::vector<char> stale(cols, false);
    size_t last = 0; // one past the last stale column
    for (size_t c = 0; c < cols; ++c) {
        // A stamp of 0 is never a measured one: every measuring records at least the rows' stamp.
        const quint64 stamp = std::max(grid.rowsStamp(), grid.columnStamp(int(c))) + 1;
        if (c < wanted.size() && wanted[c] && cache.columnStamps[c] != stamp) {
            stale[c] = true;
            cache.widest[c] = 0;
            cache.columnStamps[c] = stamp;
            last = c + 1;
        }
    }
    cache.rowsRead = 0;
    if (last == 0)
        return;
    const int rows = grid.RowCount();
    const qint64 cells = qint64(rows) * qint64(last);
    const qint64 threads =
        std::clamp<qint64>(std::min<qint64>(std::thread::hardware_concurrency(), cells / CellsPerThread), 1, MaxThreads);
    std::vector<std::vector<int>> blocks(static_cast<size_t>(threads));
    {
        std::vector<std::jthread> workers;
        for (qint64 t = threads - 1; t >= 0; --t) {
            const int first = int(rows * t / threads);
            const int end = int(rows * (t + 1) / threads);
            auto block = [&, first, end, t] { blocks[size_t(t)] = measureBlock(grid, first, end, width, stale, last); };
            if (t == 0) {
                block(); // the first block on this thread
                continue;
            }
            try {
                workers.emplace_back(block);
            } catch (const std::system_error &) {
                block(); // no thread to be had: this one measures the block itself
            }
        }
    } // the workers are joined here
    for (const std::vector<int> &block : blocks) {
        for (size_t c = 0; c < last; ++c)
            cache.widest[c] = std::max(cache.widest[c], block[c]);
    }
    cache.rowsRead = rows;
}

// The widths the fit works on; the grid takes them in one go at the end.
struct Widths
{
    Widths(const StringGrid &grid, Cache &cache)
        : cache(cache)
    {
        w.reserve(size_t(grid.ColCount()));
        for (int c = 0; c < grid.ColCount(); ++c)
            w.push_back(grid.ColWidths(c));
    }
    // Every column but those in `skip` becomes as wide as its widest text plus the margin.
    void fitColumns(const StringGrid &grid, const TextWidth &width, int margin, std::initializer_list<int> skip)
    {
        std::vector<bool> wanted(w.size(), false);
        for (size_t c = 0; c < w.size(); ++c)
            wanted[c] = !among(int(c), skip);
        measure(grid, width, wanted, cache);
        for (size_t c = 0; c < w.size(); ++c) {
            if (!among(int(c), skip))
                w[c] = cache.widest[c] + margin;
        }
    }
    int widest(int col) const { return cache.widest[size_t(col)]; }
    int sum(int first, int last) const
    {
        int total = 0;
        for (int c = first; c <= last; ++c)
            total += w[size_t(c)];
        return total;
    }
    void set(int col, int width)
    {
        if (col >= 0 && size_t(col) < w.size())
            w[size_t(col)] = width;
    }
    std::vector<int> w;
    Cache &cache;
};

} // namespace

bool fit(StringGrid &grid, Layout layout, int cw, const TextWidth &width, int paramColumnWidth, Cache *cache)
{
    Cache once;
    Widths w(grid, cache ? *cache : once);
    const bool done = [&] {
        switch (layout) {
        case Layout::List:
        case Layout::Object:
        case Layout::WholeBase:
            if (layout == Layout::WholeBase)
                grid.setOption(StringGrid::goRowSelect, false);
            // Column 0 of the object and whole-base grids gets a width of its own below: what it
            // holds (the running numbers, the "№" a tab switch puts there) is not measured.
            if (layout != Layout::List && grid.ColCount() >= 14)
                w.fitColumns(grid, width, 10, {0, 1, 2, 6, 13});
            else
                w.fitColumns(grid, width, 10, {1, 2, 6, 13});
            if (grid.ColCount() < 14)
                return false;
            if (layout == Layout::Object)
                w.set(0, 4);
            if (layout == Layout::WholeBase)
                w.set(0, 0);
            if (layout == Layout::Object)
                w.set(13, cw - w.sum(0, 12) - paramColumnWidth + 230);
            else
                w.set(13, cw - w.sum(0, 12) + 30);
            if (layout == Layout::WholeBase) {
                grid.setCells(0, 0, QString());
                grid.setFixedRows(0);
            }
            return true;
        case Layout::Print:
            w.fitColumns(grid, width, 10, {});
            if (grid.ColCount() < 14)
                return false;
            w.set(13, cw - w.sum(0, 12) + 40);
            return true;
        case Layout::Journal:
        case Layout::JournalH:
            w.fitColumns(grid, width, layout == Layout::Journal ? 5 : 10, {0, 1, 2, 3, 7, 14});
            if (grid.ColCount() < 15)
                return false;
            w.set(14, cw - w.sum(0, 13) + 160);
            return true;
        case Layout::Planning:
            if (grid.ColCount() == 27) {
                w.fitColumns(grid, width, 10, {0, 1, 2, 6, 13, 14});
                w.set(13, 0);
                const int months = std::max(360, cw - w.sum(0, 14) + 100);
                // A twelfth of the room left, but never narrower than the month's heading.
                for (int c = 15; c <= 26; ++c)
                    w.set(c, std::max(months / 12, w.widest(c) + 10));
                return true;
            }
            if (grid.ColCount() == 14) {
                w.fitColumns(grid, width, 10, {0, 1, 2, 6, 13});
                w.set(13, cw - w.sum(0, 12) + 100);
                return true;
            }
            return false;
        }
        return false;
    }();
    grid.setAllColWidths(w.w);
    return done;
}

} // namespace ColumnFit
