#pragma once

#include <QByteArray>

#include <vector>

class StringGrid;

// Helpers for the metrology lists, whose data rows are 1 .. RowCount-2 above the empty last row.
namespace ListRows {

// Column 0 of rows 1 .. RowCount-2 := "1", "2", ...
void renumber(StringGrid &grid);

// The rows of a grid as they stood, to put back when the changed table could not be saved.
class Snapshot
{
public:
    explicit Snapshot(const StringGrid &grid);
    // Restores row count and every changed row; rows that did not change are left alone.
    void restore(StringGrid &grid) const;

private:
    std::vector<QByteArray> m_lines;
};

} // namespace ListRows
