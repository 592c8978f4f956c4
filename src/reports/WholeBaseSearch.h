#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

class StringGrid;

// Search and filters over the rows of the whole-base grid SG9. All work on the grid's
// Windows-1251 bytes: no cell is decoded.
namespace WholeBaseSearch {

// Windows-1251 lower-casing of Cyrillic and Latin letters.
QByteArray lowerCase(QByteArrayView text);

// Word splitting of a cell: lower-cased, split at characters 1 .. 32 (runs count as one); a word
// that starts with a double quote runs to the next one (two in a row stand for one) and is
// taken without its quotes. True when one word equals `lowerWord` exactly.
bool holdsWord(QByteArrayView cell, QByteArrayView lowerWord);

// First row from `from` on (up to the last row) whose cell in `col` holds the word; -1 if none.
int findWord(const StringGrid &grid, int col, QByteArrayView lowerWord, int from);

// True when some row's cell in `col`, lower-cased, equals `lowerText` as a whole.
bool anyCellEquals(const StringGrid &grid, int col, QByteArrayView lowerText);

// A long filter hands control to the window every so many rows: `rowCount` is the row count the
// grid has at that point of the walk. The answer tells the filter to go on, to stop (the rows
// walked so far stay filtered, the others stay as they are), or to abandon its work (the grid
// was rebuilt meanwhile and must not be touched).
enum class Tick { Go, Stop, Abandon };
using TickFn = std::function<Tick(int rowCount)>;

struct Outcome
{
    int removed = 0;
    int lastRemoved = -1; // where the last removed row stood in the result (its follower is there now)
    bool stopped = false;
    bool abandoned = false;
};

// Show-only: rows 1 .. RowCount-2 whose cell in `col` does not equal `lowerText` are removed;
// the header and the empty last row stay.
Outcome showOnly(StringGrid &grid, int col, QByteArrayView lowerText, const TickFn &tick, int rowsPerTick = 512);
// Hide-by-word: rows whose location label (column 0) holds the word are removed.
Outcome hideByWord(StringGrid &grid, QByteArrayView lowerWord, const TickFn &tick, int rowsPerTick = 512);

} // namespace WholeBaseSearch
