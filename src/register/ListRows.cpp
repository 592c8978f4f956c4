/*
 * renumber writes "1", "2", … into ColNo of rows 1 .. RowCount-2. Snapshot copies every raw line
 * so restore can put the grid back.
 */
#include "ListRows.h"

#include "InstrumentRow.h"
#include "StringGrid.h"

namespace ListRows {

void renumber(StringGrid &grid)
{
    for (int r = 1; r <= grid.RowCount() - 2; ++r)
        grid.setCells(ColNo, r, QString::number(r));
}

Snapshot::Snapshot(const StringGrid &grid)
{
    m_lines.reserve(size_t(grid.RowCount()));
    for (int r = 0; r < grid.RowCount(); ++r)
        m_lines.push_back(grid.rawLine(r));
}

void Snapshot::restore(StringGrid &grid) const
{
    grid.setRowCount(int(m_lines.size()));
    for (int r = 0; r < grid.RowCount(); ++r) {
        // Only lines that differ from the copy are rewritten; matching rows are left untouched.
        if (grid.rawLine(r) != m_lines[size_t(r)])
            grid.setRawLine(r, m_lines[size_t(r)]);
    }
}

} // namespace ListRows
