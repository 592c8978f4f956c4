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

// The cells of a stored line, found in one scan (only as many as a schedule row uses).
class Cells
{
public:
    explicit Cells(QByteArrayView line)
        : m_line(line)
    {
        qsizetype pos = 0;
        while (m_tabs < ScheduleColumns) {
            const qsizetype tab = line.indexOf('\t', pos);
            if (tab < 0)
                break;
            m_tab[m_tabs++] = tab;
            pos = tab + 1;
        }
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
    qsizetype m_tab[ScheduleColumns] = {};
    int m_tabs = 0;
};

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
    const int cols = columnsOf(mode);
    const QByteArray status = mode == Mode::WithoutVerification ? Cp1251::encode(u"Без поверки")
        : mode == Mode::Overdue                                 ? Cp1251::encode(u"Просрочен")
                                                                : QByteArray();

    // The list's rows are the first 14 cells of the whole base's: where a row has them all in the
    // whole base's buffer, the list points into that buffer and copies nothing. Other rows (a
    // schedule's, padded ones) are written into one buffer of the list's own.
    const bool viewsOf = mode == Mode::List;
    QByteArray buffer;
    struct Span
    {
        const char *view; // into the source's buffer, or nullptr: [begin, end) of `buffer`
        qsizetype begin, end;
    };
    std::vector<Span> spans;
    if (!viewsOf)
        buffer.reserve(qsizetype(source.RowCount()) * 160);
    spans.reserve(size_t(source.RowCount()));
    auto addLine = [&](auto fill) {
        const qsizetype begin = buffer.size();
        fill();
        spans.push_back({nullptr, begin, buffer.size()});
    };
    addLine([&] { appendCells(buffer, header, cols); });

    for (int r = 1; r < source.RowCount(); ++r) {
        const QByteArray &line = source.rawLine(r);
        const Cells cells(line);
        const QByteArrayView end = cells.cell(ColD2);
        const bool typed = !cells.cell(ColModel).isEmpty();
        std::optional<QDate> d;
        if (!end.isEmpty())
            d = Dates::parse(end);
        bool take = false;
        switch (mode) {
        case Mode::List: take = (typed && end.isEmpty()) || d.has_value(); break;
        case Mode::WithoutVerification: take = typed && end.isEmpty(); break;
        case Mode::Overdue: take = d && d->year() < today.year(); break;
        case Mode::Due: take = d && d->year() == chosenYear; break;
        }
        if (!take)
            continue;
        if (viewsOf && cells.hasCells(ListColumns) && source.inLoadBuffer(line)) {
            const QByteArrayView first = cells.first(ListColumns);
            spans.push_back({first.data(), 0, first.size()});
            continue;
        }
        addLine([&] {
            cells.appendFirst(buffer, ListColumns);
            if (mode == Mode::List)
                return;
            // Schedule row: status and months after the row's own cells 0 .. 13.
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
        });
    }
    const int copied = int(spans.size()) - 1;

    std::vector<QByteArray> lines;
    lines.reserve(spans.size() + 1);
    LargeBuffer::preferLargePages(lines.data(), qsizetype(lines.capacity() * sizeof(QByteArray)));
    for (const Span &s : spans) {
        if (s.view)
            lines.push_back(QByteArray::fromRawData(s.view, s.end));
        else if (s.end == s.begin)
            lines.emplace_back();
        else if (viewsOf) // the few lines of its own a list has
            lines.emplace_back(buffer.constData() + s.begin, s.end - s.begin);
        else
            lines.push_back(QByteArray::fromRawData(buffer.constData() + s.begin, s.end - s.begin));
    }
    lines.emplace_back(); // the empty last row
    target.assign(std::move(lines), cols, 1, viewsOf ? source.loadBuffer() : buffer);
    return copied;
}

} // namespace PlanningGrid
