/*
 * Searches and filters the whole-base grid on its raw Windows-1251 bytes, lowering each byte
 * through a 256-entry table that is built once and compared byte for byte, so a cell keeps its
 * length when lowered. Callers lower their search text with lowerCase first; only the cell side is
 * lowered during a comparison. holdsWord splits a cell into words, and findWord and anyCellEquals
 * scan one column with it or with a whole-cell match. showOnly and hideByWord each hand a drop
 * test to walk, which builds a keep mask in one pass, ticks the caller and then gives the mask to
 * keepRows.
 */
#include "WholeBaseSearch.h"

#include "Cp1251.h"
#include "StringGrid.h"

#include <QChar>

#include <array>
#include <vector>

namespace WholeBaseSearch {
namespace {

const std::array<unsigned char, 256> &lowerTable()
{
    // Each byte maps to itself unless it decodes to a letter whose lower-case form differs and
    // converts back to a byte other than '?'. For example, 0x41 'A' maps to 0x61 'a'. A letter
    // whose lower form has no Windows-1251 byte keeps its own byte.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[size_t(b)] = static_cast<unsigned char>(b);
            const char16_t ch = Cp1251::toUnicode(static_cast<unsigned char>(b));
            const QChar q(ch);
            if (!q.isLetter())
                continue;
            const char16_t lower = q.toLower().unicode();
            if (lower == ch)
                continue;
            const unsigned char back = Cp1251::fromUnicode(lower);
            if (back != '?')
                t[size_t(b)] = back;
        }
        return t;
    }();
    return table;
}

inline unsigned char lower(char c)
{
    return lowerTable()[static_cast<unsigned char>(c)];
}

inline bool separator(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Byte 0 is not a separator, so a zero byte counts as part of a word.
    return u >= 1 && u <= 32;
}

// Compares the next word of the cell with the word; advances `p` past the word.
bool nextWordEquals(const char *&p, const char *end, QByteArrayView word)
{
    // After the first mismatch, or once the cell's word is longer than `word`, `same` stays false,
    // but the loop still runs to the word's end so that `p` lands past it; the caller guarantees p
    // < end on entry.
    qsizetype matched = 0;
    bool same = true;
    auto take = [&](char c) {
        if (same) {
            if (matched < word.size() && lower(c) == static_cast<unsigned char>(word[matched]))
                ++matched;
            else
                same = false;
        }
    };
    // A quoted word ends at its closing quote even when letters follow directly: in `"ab"cd`, `p`
    // stops on 'c' and holdsWord takes "cd" as the next word. A quote that is never closed runs to
    // the end of the cell.
    if (*p == '"') {
        ++p;
        while (p < end) {
            if (*p == '"') {
                if (p + 1 < end && p[1] == '"') {
                    take('"');
                    p += 2;
                    continue;
                }
                ++p;
                break;
            }
            take(*p++);
        }
    } else {
        while (p < end && !separator(*p))
            take(*p++);
    }
    return same && matched == word.size();
}

bool equalsLowered(QByteArrayView cell, QByteArrayView lowerText)
{
    // Lowering maps one byte to one byte, so cells of different length can never match.
    if (cell.size() != lowerText.size())
        return false;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        if (lower(cell[i]) != static_cast<unsigned char>(lowerText[i]))
            return false;
    }
    return true;
}

// The walk shared by both filters: rows 1 .. RowCount-2 that `drop` names go, in one pass,
// with the window ticked every so many rows.
template <typename Drop>
Outcome walk(StringGrid &grid, const TickFn &tick, int rowsPerTick, Drop drop)
{
    Outcome out;
    const int rows = grid.RowCount();
    // The mask is indexed by the original row; row 0 and the last row are never visited, so they
    // always stay.
    std::vector<bool> keep(size_t(rows), true);
    int lastRemovedAt = -1; // original index
    int sinceTick = 0;
    for (int r = 1; r < rows - 1; ++r) {
        if (drop(grid.rawLine(r))) {
            keep[size_t(r)] = false;
            ++out.removed;
            lastRemovedAt = r;
        }
        // The test r < rows - 2 means no tick is made after the last row walked.
        if (++sinceTick >= rowsPerTick && r < rows - 2) {
            sinceTick = 0;
            const Tick t = tick ? tick(rows - out.removed) : Tick::Go;
            if (t == Tick::Abandon) {
                // Abandon returns before keepRows, so the grid is left untouched.
                out.abandoned = true;
                return out;
            }
            if (t == Tick::Stop) {
                out.stopped = true;
                // On Stop, rows after r still have keep set to true and survive unchanged, while
                // the drops made so far are applied.
                break;
            }
        }
    }
    // The number of kept rows before the last removed row is where its follower lands. With rows 0
    // to 5 and rows 2 and 4 removed, rows 0, 1 and 3 come before row 4, so lastRemoved is 3, which
    // is where row 5 ends up.
    if (lastRemovedAt > 0) {
        int before = 0;
        for (int r = 0; r < lastRemovedAt; ++r)
            before += keep[size_t(r)] ? 1 : 0;
        out.lastRemoved = before;
    }
    grid.keepRows(keep);
    return out;
}

} // namespace

QByteArray lowerCase(QByteArrayView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = char(lower(text[i]));
    return out;
}

bool holdsWord(QByteArrayView cell, QByteArrayView lowerWord)
{
    const char *p = cell.data();
    const char *end = p + cell.size();
    while (p < end) {
        while (p < end && separator(*p))
            ++p;
        if (p >= end)
            break;
        if (nextWordEquals(p, end, lowerWord))
            return true;
    }
    return false;
}

int findWord(const StringGrid &grid, int col, QByteArrayView lowerWord, int from)
{
    // A negative `from` is clamped to 0, and unlike anyCellEquals this scan includes the header
    // row.
    for (int r = qMax(0, from); r < grid.RowCount(); ++r) {
        if (holdsWord(grid.cellBytes(col, r), lowerWord))
            return r;
    }
    return -1;
}

bool anyCellEquals(const StringGrid &grid, int col, QByteArrayView lowerText)
{
    // Row 0 is the header and is skipped.
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (equalsLowered(grid.cellBytes(col, r), lowerText))
            return true;
    }
    return false;
}

Outcome showOnly(StringGrid &grid, int col, QByteArrayView lowerText, const TickFn &tick, int rowsPerTick)
{
    return walk(grid, tick, rowsPerTick,
                [&](const QByteArray &line) { return !equalsLowered(cellOfLine(line, col), lowerText); });
}

Outcome hideByWord(StringGrid &grid, QByteArrayView lowerWord, const TickFn &tick, int rowsPerTick)
{
    // Column 0 holds the location label that the labelled layout puts in front of each line.
    return walk(grid, tick, rowsPerTick,
                [&](const QByteArray &line) { return holdsWord(cellOfLine(line, 0), lowerWord); });
}

} // namespace WholeBaseSearch
