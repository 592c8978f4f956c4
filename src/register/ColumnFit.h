#pragma once

#include <QByteArrayView>

#include <functional>

class StringGrid;

// Fitting of a grid's columns to their texts and to the window: most columns as wide as their
// widest text plus a margin, a few left alone, the last one taking the rest of the window.
namespace ColumnFit {

// Width in pixels of a cell's Windows-1251 text in the grid's font.
using TextWidth = std::function<int(QByteArrayView)>;

enum class Layout {
    List,      // SG1..SG4, SG8
    Object,    // SG5, beside its parameter column
    WholeBase, // SG7
    Print,     // SGPrint
    Journal,   // SG10 (margin 5)
    JournalH,  // SG10H
    Planning,  // SG9: list (14 columns) or schedule (27 columns)
};

// Fits the grid for a main window whose client width is clientWidth. paramColumnWidth is the
// width of SG5C for the object layout. Returns false when the grid has too few columns, in
// which case only the fitted columns were set.
bool fit(StringGrid &grid, Layout layout, int clientWidth, const TextWidth &width, int paramColumnWidth = 0);

} // namespace ColumnFit
