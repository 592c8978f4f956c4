#include "ColumnFit.h"

#include "StringGrid.h"

#include <algorithm>
#include <initializer_list>

namespace ColumnFit {
namespace {

bool among(int col, std::initializer_list<int> cols)
{
    return std::find(cols.begin(), cols.end(), col) != cols.end();
}

void fitColumns(StringGrid &grid, const TextWidth &width, int margin, std::initializer_list<int> skip)
{
    for (int c = 0; c < grid.ColCount(); ++c) {
        if (!among(c, skip))
            grid.setColWidths(c, widestText(grid, c, width) + margin);
    }
}

int sumWidths(const StringGrid &grid, int first, int last)
{
    int sum = 0;
    for (int c = first; c <= last; ++c)
        sum += grid.ColWidths(c);
    return sum;
}

} // namespace

int widestText(const StringGrid &grid, int col, const TextWidth &width)
{
    int widest = 0;
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QByteArrayView text = cellOfLine(grid.rawLine(r), col);
        if (!text.isEmpty())
            widest = std::max(widest, width(text));
    }
    return widest;
}

bool fit(StringGrid &grid, Layout layout, int cw, const TextWidth &width, int paramColumnWidth)
{
    switch (layout) {
    case Layout::List:
    case Layout::Object:
    case Layout::WholeBase:
        if (layout == Layout::WholeBase)
            grid.setOption(StringGrid::goRowSelect, false);
        fitColumns(grid, width, 10, {1, 2, 6, 13});
        if (grid.ColCount() < 14)
            return false;
        if (layout == Layout::Object)
            grid.setColWidths(0, 4);
        if (layout == Layout::WholeBase)
            grid.setColWidths(0, 0);
        if (layout == Layout::Object)
            grid.setColWidths(13, cw - sumWidths(grid, 0, 12) - paramColumnWidth + 230);
        else
            grid.setColWidths(13, cw - sumWidths(grid, 0, 12) + 30);
        if (layout == Layout::WholeBase) {
            grid.setCells(0, 0, QString());
            grid.setFixedRows(0);
        }
        return true;
    case Layout::Print:
        fitColumns(grid, width, 10, {});
        if (grid.ColCount() < 14)
            return false;
        grid.setColWidths(13, cw - sumWidths(grid, 0, 12) + 40);
        return true;
    case Layout::Journal:
    case Layout::JournalH:
        fitColumns(grid, width, layout == Layout::Journal ? 5 : 10, {0, 1, 2, 3, 7, 14});
        if (grid.ColCount() < 15)
            return false;
        grid.setColWidths(14, cw - sumWidths(grid, 0, 13) + 160);
        return true;
    case Layout::Planning:
        if (grid.ColCount() == 27) {
            fitColumns(grid, width, 10, {0, 1, 2, 6, 13, 14});
            grid.setColWidths(13, 0);
            const int months = std::max(360, cw - sumWidths(grid, 0, 14) + 100);
            // A twelfth of the room left, but never narrower than the month's heading.
            for (int c = 15; c <= 26; ++c)
                grid.setColWidths(c, std::max(months / 12, widestText(grid, c, width) + 10));
            return true;
        }
        if (grid.ColCount() == 14) {
            fitColumns(grid, width, 10, {0, 1, 2, 6, 13});
            grid.setColWidths(13, cw - sumWidths(grid, 0, 12) + 100);
            return true;
        }
        return false;
    }
    return false;
}

} // namespace ColumnFit
