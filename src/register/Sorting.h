#pragma once

#include "Error.h"

#include <QString>

#include <vector>

class StringGrid;
struct Session;

// Sorting of the register's tables by one column. Rows 1 .. RowCount-2 are sorted; the header
// and the empty last row stay where they are.
//
// The order is the one our users have always had: a selection sort that swaps the first
// smallest remaining row into place. It is not stable (equal rows can change places when a
// smaller row is swapped past them), and tables saved by earlier versions are ordered that way,
// so the exact order is reproduced here, but in O(n log n).
namespace Sorting {

// Text: the cells' Windows-1251 bytes compared unsigned, a beginning before the longer text.
// Date: "dd.mm.yyyy" compared as dates. A cell that is not a date has no date of its own and
// is compared with nothing: its row keeps its place and the date rows are sorted around it.
enum class Order { Text, Date };

// Register tables (lists, organisations): columns 1 .. ColCount-1 move, column 0 (the running
// number) stays, so the numbers read 1, 2, 3 ... from the top again.
void SortGridByText(StringGrid &grid, int col);
void SortGridByDate(StringGrid &grid, int col);
// The whole-base grid: every column moves, its location labels included.
void SortBaseGridByText(StringGrid &grid, int col);
void SortBaseGridByDate(StringGrid &grid, int col);

// The resulting order of a selection sort over keys of which some are not comparable (-1);
// result[p] is the index of the key that ends at position p. Exposed for the tests.
std::vector<int> selectionSortOrder(const std::vector<int> &ranks);

// The sort items of the tables' popup menus ("S1_Name" ... "S8_Remark" without the prefix).
struct Step
{
    Order order;
    int col;
};
struct Item
{
    const char *suffix;  // "Name", "Model" ... as in the action names
    std::vector<Step> steps; // run one after the other
};
const std::vector<Item> &items();
const Item *findItem(const QString &suffix);
// Runs every step of the item on a register table.
void sortByItem(StringGrid &grid, const Item &item);
// A sort from a table's menu: the steps, then the table written to its file. In read-only mode
// nothing is sorted or written: the reader's order must never replace the editing user's table.
// A table that cannot be saved keeps its order, and the error is returned.
Error sortTable(const Session &session, StringGrid &grid, const Item &item, const QString &file);

} // namespace Sorting
