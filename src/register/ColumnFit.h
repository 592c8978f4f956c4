#pragma once

#include <QByteArrayView>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class StringGrid;

// Fitting of a grid's columns to their texts and to the window: most columns as wide as their
// widest text plus a margin, a few left alone, the last one taking the rest of the window.
namespace ColumnFit {

// Width in pixels of a cell's Windows-1251 text in the grid's font. A large grid is measured on
// several threads at once, all calling the same function: it must be safe to call concurrently
// (a pure function of the text, as a table of advances is).
using TextWidth = std::function<int(QByteArrayView)>;

// The usual text width: the sum of the advances of the text's bytes. Measuring knows it and runs
// it in a loop of its own, reading only the cells long enough to be the widest of their column.
struct Advances
{
    std::shared_ptr<const std::array<int, 256>> table;
    int operator()(QByteArrayView text) const
    {
        const std::array<int, 256> &advance = *table;
        int width = 0;
        for (char ch : text)
            width += advance[static_cast<unsigned char>(ch)];
        return width;
    }
};

enum class Layout {
    List,      // SG1..SG4, SG8
    Object,    // SG5, beside its parameter column
    WholeBase, // SG7
    Print,     // SGPrint
    Journal,   // SG10 (margin 5)
    JournalH,  // SG10H
    Planning,  // SG9: list (14 columns) or schedule (27 columns)
};

// The widest text of each column of one grid, kept between fittings: a column is measured again
// only after its cells changed (the grid's stamps moved), so refitting a grid that did not change,
// on every tab switch and every resize, reads none of its rows. Forget it when the text width
// function changes.
struct Cache
{
    const StringGrid *grid = nullptr;
    quint64 rowsStamp = 0;
    std::vector<quint64> columnStamps; // per column, of the last measuring; 0: not measured
    std::vector<int> widest;
    int rowsRead = 0; // rows the last fitting read (0 when every width came from here)
};

// Fits the grid for a main window whose client width is clientWidth. paramColumnWidth is the
// width of SG5C for the object layout. Returns false when the grid has too few columns, in
// which case only the fitted columns were set. With a cache, only the columns that changed since
// it was filled are measured.
bool fit(StringGrid &grid, Layout layout, int clientWidth, const TextWidth &width, int paramColumnWidth = 0,
         Cache *cache = nullptr);

} // namespace ColumnFit
