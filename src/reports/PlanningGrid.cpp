#include "PlanningGrid.h"

#include "Cp1251.h"
#include "Dates.h"
#include "InstrumentRow.h"
#include "LargeBuffer.h"
#include "StringGrid.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace PlanningGrid {
namespace {

// The first `cells` cells of a line (fewer when the line has fewer).
QByteArrayView firstCells(QByteArrayView line, int cells)
{
    qsizetype pos = 0;
    for (int c = 0; c < cells; ++c) {
        const qsizetype tab = line.indexOf('\t', pos);
        if (tab < 0)
            return line;
        if (c == cells - 1)
            return line.first(tab);
        pos = tab + 1;
    }
    return line;
}

// The line with exactly `cells` cells: cut, or padded with empty cells.
void appendCells(QByteArray &out, QByteArrayView line, int cells)
{
    const QByteArrayView kept = firstCells(line, cells);
    out.append(kept);
    const qsizetype tabs = std::count(kept.begin(), kept.end(), '\t');
    if (tabs < cells - 1)
        out.append(QByteArray(cells - 1 - tabs, '\t'));
}

// The cells of a stored line up to the `Tabs`-th TAB, found in one scan: the cells a row uses.
template <int Tabs>
class Cells
{
public:
    explicit Cells(QByteArrayView line)
        : m_line(line)
        , m_tabs(tabsOfLine(line, m_tab, Tabs))
    {
    }
    QByteArrayView cell(int c) const
    {
        if (c > m_tabs)
            return {};
        const qsizetype begin = c == 0 ? 0 : m_tab[c - 1] + 1;
        const qsizetype end = c < m_tabs ? m_tab[c] : m_line.size();
        return m_line.sliced(begin, end - begin);
    }
    bool hasCells(int n) const { return m_tabs >= n - 1; }
    // Cells 0 .. n-1 of a line that has them all.
    QByteArrayView first(int n) const { return m_tabs >= n ? m_line.first(m_tab[n - 1]) : m_line; }
    // Cells 0 .. n-1, padded with empty ones.
    void appendFirst(QByteArray &out, int n) const
    {
        if (m_tabs >= n) {
            out.append(m_line.first(m_tab[n - 1]));
        } else {
            out.append(m_line);
            out.append(QByteArray(n - 1 - m_tabs, '\t'));
        }
    }

private:
    QByteArrayView m_line;
    qsizetype m_tab[Tabs];
    int m_tabs;
};

// A list row reads cells 0 .. 13: their 14 TABs at most.
using ListCells = Cells<ListColumns>;
using ScheduleCells = Cells<ScheduleColumns>;

// The list: every instrument with a valid end date, or with a type and no end date. A row that
// has its 14 cells in the whole base's buffer points into that buffer and copies nothing; the
// few others (padded, edited since the load) are copies of their own.
int buildList(const StringGrid &source, StringGrid &target, const QByteArray &header)
{
    std::vector<QByteArray> lines;
    lines.reserve(size_t(source.RowCount()) + 1);
    LargeBuffer::preferLargePages(lines.data(), qsizetype(lines.capacity() * sizeof(QByteArray)));
    QByteArray head;
    appendCells(head, header, ListColumns);
    lines.push_back(std::move(head));
    for (int r = 1; r < source.RowCount(); ++r) {
        const QByteArray &line = source.rawLine(r);
        const ListCells cells(line);
        const QByteArrayView end = cells.cell(ColD2);
        if (end.isEmpty() ? cells.cell(ColModel).isEmpty() : !Dates::parse(end))
            continue;
        if (cells.hasCells(ListColumns) && source.inLoadBuffer(line)) {
            const QByteArrayView first = cells.first(ListColumns);
            lines.push_back(QByteArray::fromRawData(first.data(), first.size()));
        } else {
            QByteArray own;
            cells.appendFirst(own, ListColumns);
            lines.push_back(std::move(own));
        }
    }
    const int copied = int(lines.size()) - 1;
    lines.emplace_back(); // the empty last row
    target.assign(std::move(lines), ListColumns, 1, source.loadBuffer());
    return copied;
}

} // namespace

int columnsOf(Mode mode)
{
    return mode == Mode::List ? ListColumns : ScheduleColumns;
}

bool validYearText(const QString &text)
{
    return Dates::parse(QStringLiteral("31.12.") + text).has_value();
}

QString totalText(int count)
{
    return QStringLiteral("Всего: ") + QString::number(count);
}

void clear(StringGrid &target, Mode mode, const QByteArray &header)
{
    const int cols = columnsOf(mode);
    QByteArray head;
    appendCells(head, header, cols);
    target.assign({head, QByteArray()}, cols, 1);
}

int build(const StringGrid &source, StringGrid &target, Mode mode, const QByteArray &header, int chosenYear,
          const QDate &today)
{
    if (mode == Mode::List)
        return buildList(source, target, header);

    const QByteArray status = mode == Mode::WithoutVerification ? Cp1251::encode(u"Без поверки")
        : mode == Mode::Overdue                                 ? Cp1251::encode(u"Просрочен")
                                                                : QByteArray();
    // A schedule's rows are written into one buffer of its own, which the grid keeps; the lines
    // become views of it once it is full, as it may move while it grows.
    QByteArray buffer;
    buffer.reserve(qsizetype(source.RowCount()) * 160);
    std::vector<qsizetype> ends; // where each line of `buffer` ends
    ends.reserve(size_t(source.RowCount()) + 1);
    appendCells(buffer, header, ScheduleColumns);
    ends.push_back(buffer.size());

    for (int r = 1; r < source.RowCount(); ++r) {
        const ScheduleCells cells(source.rawLine(r));
        const QByteArrayView end = cells.cell(ColD2);
        const bool typed = !cells.cell(ColModel).isEmpty();
        std::optional<QDate> d;
        if (!end.isEmpty())
            d = Dates::parse(end);
        bool take = false;
        switch (mode) {
        case Mode::List: break; // built above
        case Mode::WithoutVerification: take = typed && end.isEmpty(); break;
        case Mode::Overdue: take = d && d->year() < today.year(); break;
        case Mode::Due: take = d && d->year() == chosenYear; break;
        }
        if (!take)
            continue;
        // The row's own cells 0 .. 13, then its status and months.
        cells.appendFirst(buffer, ListColumns);
        std::array<QByteArrayView, ScheduleColumns - ListColumns> extra{};
        for (int c = ListColumns; c < ScheduleColumns; ++c)
            extra[size_t(c - ListColumns)] = cells.cell(c);
        if (!status.isEmpty())
            extra[0] = status;
        static const QByteArray mark = " xxx";
        if (mode == Mode::Due)
            extra[size_t(FirstMonthCol - ListColumns + d->month() - 1)] = mark;
        for (const QByteArrayView &cell : extra) {
            buffer.append('\t');
            buffer.append(cell);
        }
        ends.push_back(buffer.size());
    }
    const int copied = int(ends.size()) - 1;

    std::vector<QByteArray> lines;
    lines.reserve(ends.size() + 1);
    LargeBuffer::preferLargePages(lines.data(), qsizetype(lines.capacity() * sizeof(QByteArray)));
    qsizetype begin = 0;
    for (const qsizetype end : ends) {
        if (end == begin)
            lines.emplace_back();
        else
            lines.push_back(QByteArray::fromRawData(buffer.constData() + begin, end - begin));
        begin = end;
    }
    lines.emplace_back(); // the empty last row
    target.assign(std::move(lines), ScheduleColumns, 1, buffer);
    return copied;
}

} // namespace PlanningGrid
