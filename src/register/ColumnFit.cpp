#include "ColumnFit.h"

#include "StringGrid.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace ColumnFit {
namespace {

bool among(int col, std::initializer_list<int> cols)
{
    return std::find(cols.begin(), cols.end(), col) != cols.end();
}

// Widest text of every column, reading each line once from its start to its end: a line of
// thousands of cells costs as much as its cells, not the square of them.
std::vector<int> widestTexts(const StringGrid &grid, const TextWidth &width)
{
    std::vector<int> widest(size_t(grid.ColCount()), 0);
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QByteArray &line = grid.rawLine(r);
        qsizetype begin = 0;
        for (size_t c = 0; c < widest.size() && begin <= line.size(); ++c) {
            qsizetype end = line.indexOf('\t', begin);
            if (end < 0)
                end = line.size();
            if (end > begin)
                widest[c] = std::max(widest[c], width(QByteArrayView(line).sliced(begin, end - begin)));
            begin = end + 1;
        }
    }
    return widest;
}

// The widths the fit works on; the grid takes them in one go at the end.
struct Widths
{
    explicit Widths(const StringGrid &grid)
    {
        w.reserve(size_t(grid.ColCount()));
        for (int c = 0; c < grid.ColCount(); ++c)
            w.push_back(grid.ColWidths(c));
    }
    void fitColumns(const StringGrid &grid, const TextWidth &width, int margin, std::initializer_list<int> skip)
    {
        widest = widestTexts(grid, width);
        for (size_t c = 0; c < w.size(); ++c) {
            if (!among(int(c), skip))
                w[c] = widest[c] + margin;
        }
    }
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
    std::vector<int> widest; // of the last fitting's columns
};

} // namespace

bool fit(StringGrid &grid, Layout layout, int cw, const TextWidth &width, int paramColumnWidth)
{
    Widths w(grid);
    const bool done = [&] {
        switch (layout) {
        case Layout::List:
        case Layout::Object:
        case Layout::WholeBase:
            if (layout == Layout::WholeBase)
                grid.setOption(StringGrid::goRowSelect, false);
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
                    w.set(c, std::max(months / 12, w.widest[size_t(c)] + 10));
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
