#include "Sorting.h"

#include "Dates.h"
#include "InstrumentRow.h"
#include "ListRows.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

namespace Sorting {

namespace {

// Unsigned byte order; a text that begins another comes first.
bool textLess(QByteArrayView a, QByteArrayView b)
{
    const size_t n = size_t(std::min(a.size(), b.size()));
    if (n) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0)
            return c < 0;
    }
    return a.size() < b.size();
}

// Dense ranks: equal keys share a rank, a smaller key has a smaller rank.
template <typename Key, typename Less>
std::vector<int> denseRanks(const std::vector<Key> &keys, Less less)
{
    std::vector<int> index(keys.size());
    std::iota(index.begin(), index.end(), 0);
    std::sort(index.begin(), index.end(), [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    std::vector<int> ranks(keys.size());
    int rank = -1;
    for (size_t i = 0; i < index.size(); ++i) {
        if (i == 0 || less(keys[size_t(index[i - 1])], keys[size_t(index[i])]))
            ++rank;
        ranks[size_t(index[i])] = rank;
    }
    return ranks;
}

// Ranks of the cells of rows 1 .. RowCount-2; -1 for a date cell that is not a date.
std::vector<int> columnRanks(const StringGrid &grid, int col, Order order)
{
    const int n = grid.RowCount() - 2;
    if (n <= 0)
        return {};
    if (order == Order::Text) {
        std::vector<QByteArrayView> keys;
        keys.reserve(size_t(n));
        for (int r = 1; r <= n; ++r)
            keys.push_back(grid.cellBytes(col, r));
        return denseRanks(keys, textLess);
    }
    std::vector<qint64> days;
    std::vector<int> dated; // rows (0-based in the range) that hold a date
    for (int r = 1; r <= n; ++r) {
        if (const auto d = Dates::parse(grid.cellBytes(col, r))) {
            days.push_back(d->toJulianDay());
            dated.push_back(r - 1);
        }
    }
    const std::vector<int> dayRanks = denseRanks(days, std::less<qint64>());
    std::vector<int> ranks(size_t(n), -1);
    for (size_t i = 0; i < dated.size(); ++i)
        ranks[size_t(dated[i])] = dayRanks[i];
    return ranks;
}

// Column 0 of a line and the rest behind its first TAB.
QByteArrayView firstCell(const QByteArray &line)
{
    const qsizetype tab = line.indexOf('\t');
    return tab < 0 ? QByteArrayView(line) : QByteArrayView(line).first(tab);
}

QByteArrayView afterFirstCell(const QByteArray &line)
{
    const qsizetype tab = line.indexOf('\t');
    return tab < 0 ? QByteArrayView() : QByteArrayView(line).sliced(tab + 1);
}

void sortRows(StringGrid &grid, int col, Order order, bool numberColumnStays)
{
    if (col < 0 || col >= grid.ColCount() || grid.RowCount() < 4)
        return; // fewer than two rows to sort
    const std::vector<int> ordered = selectionSortOrder(columnRanks(grid, col, order));
    const int n = int(ordered.size());
    std::vector<QByteArray> lines(static_cast<size_t>(n));
    for (int p = 0; p < n; ++p) {
        const int from = ordered[size_t(p)];
        if (from == p)
            continue;
        const QByteArray &moved = grid.rawLine(from + 1);
        if (!numberColumnStays) {
            lines[size_t(p)] = moved;
            continue;
        }
        const QByteArray &here = grid.rawLine(p + 1);
        QByteArray line(firstCell(here).toByteArray());
        const QByteArrayView rest = afterFirstCell(moved);
        if (!rest.isEmpty()) {
            line.append('\t');
            line.append(rest);
        }
        lines[size_t(p)] = std::move(line);
    }
    for (int p = 0; p < n; ++p) {
        if (ordered[size_t(p)] != p && lines[size_t(p)] != grid.rawLine(p + 1))
            grid.setRawLine(p + 1, std::move(lines[size_t(p)]));
    }
}

} // namespace

std::vector<int> selectionSortOrder(const std::vector<int> &ranks)
{
    const int n = int(ranks.size());
    std::vector<int> result(static_cast<size_t>(n));
    std::iota(result.begin(), result.end(), 0);
    // Keys that take part, in position order. A key that is not comparable is never smaller
    // than another nor another smaller than it, so it is never chosen and never swapped away.
    std::vector<int> members;
    for (int i = 0; i < n; ++i) {
        if (ranks[size_t(i)] >= 0)
            members.push_back(i);
    }
    const int m = int(members.size());
    if (m < 2)
        return result;

    // Minimum tree over the members of (rank, slot): the first smallest key of a range, which is
    // exactly the row the selection sort chooses.
    using Entry = std::uint64_t;
    constexpr Entry none = std::numeric_limits<Entry>::max();
    int size = 1;
    while (size < m)
        size <<= 1;
    std::vector<Entry> tree(size_t(2 * size), none);
    std::vector<int> at(static_cast<size_t>(m)); // key index now at each slot
    auto entry = [&](int slot) { return (Entry(unsigned(ranks[size_t(at[size_t(slot)])])) << 32) | unsigned(slot); };
    for (int k = 0; k < m; ++k) {
        at[size_t(k)] = members[size_t(k)];
        tree[size_t(size + k)] = entry(k);
    }
    for (int i = size - 1; i > 0; --i)
        tree[size_t(i)] = std::min(tree[size_t(2 * i)], tree[size_t(2 * i + 1)]);
    auto update = [&](int slot, Entry value) {
        int i = size + slot;
        tree[size_t(i)] = value;
        for (i >>= 1; i > 0; i >>= 1)
            tree[size_t(i)] = std::min(tree[size_t(2 * i)], tree[size_t(2 * i + 1)]);
    };
    auto minimum = [&](int from) { // over members from .. m-1
        Entry best = none;
        for (int lo = from + size, hi = m - 1 + size + 1; lo < hi; lo >>= 1, hi >>= 1) {
            if (lo & 1)
                best = std::min(best, tree[size_t(lo++)]);
            if (hi & 1)
                best = std::min(best, tree[size_t(--hi)]);
        }
        return best;
    };

    for (int k = 0; k + 1 < m; ++k) {
        const int chosen = int(minimum(k) & 0xffffffffu);
        if (chosen != k) {
            std::swap(at[size_t(k)], at[size_t(chosen)]);
            update(chosen, entry(chosen));
        }
        update(k, none);
    }
    for (int k = 0; k < m; ++k)
        result[size_t(members[size_t(k)])] = at[size_t(k)];
    return result;
}

void SortGridByText(StringGrid &grid, int col)
{
    sortRows(grid, col, Order::Text, true);
}

void SortGridByDate(StringGrid &grid, int col)
{
    sortRows(grid, col, Order::Date, true);
}

void SortBaseGridByText(StringGrid &grid, int col)
{
    sortRows(grid, col, Order::Text, false);
}

void SortBaseGridByDate(StringGrid &grid, int col)
{
    sortRows(grid, col, Order::Date, false);
}

const std::vector<Item> &items()
{
    // D1 and D2 sort by the interval first, then by the date from the order that left.
    static const std::vector<Item> list = {
        {"Name", {{Order::Text, ColName}}},
        {"Model", {{Order::Text, ColModel}}},
        {"FaqN", {{Order::Text, ColFaqN}}},
        {"InvN", {{Order::Text, ColInvN}}},
        {"Attr", {{Order::Text, ColTechAttr}}},
        {"Klass", {{Order::Text, ColKlass}}},
        {"Year", {{Order::Text, ColYear}}},
        {"Inter", {{Order::Text, ColInter}}},
        {"D1", {{Order::Text, ColInter}, {Order::Date, ColD1}}},
        {"D2", {{Order::Text, ColInter}, {Order::Date, ColD2}}},
        {"Remark", {{Order::Text, ColRemark}}},
    };
    return list;
}

const Item *findItem(const QString &suffix)
{
    for (const Item &item : items()) {
        if (suffix == QLatin1String(item.suffix))
            return &item;
    }
    return nullptr;
}

void sortByItem(StringGrid &grid, const Item &item)
{
    for (const Step &step : item.steps) {
        if (step.order == Order::Text)
            SortGridByText(grid, step.col);
        else
            SortGridByDate(grid, step.col);
    }
}

Error sortTable(const Session &session, StringGrid &grid, const Item &item, const QString &file)
{
    if (session.readOnly())
        return std::nullopt;
    if (Error e = TableFile::refuseUnread(grid))
        return e;
    const ListRows::Snapshot before(grid);
    sortByItem(grid, item);
    // The grid keeps the order its file has when the sorted table cannot be saved.
    if (Error e = TableFile::SaveGridToFile(file, grid)) {
        before.restore(grid);
        return e;
    }
    return std::nullopt;
}

} // namespace Sorting
