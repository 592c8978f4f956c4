#include "WordExport.h"

#include "Dates.h"
#include "DocxDocument.h"
#include "ExportFiles.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"

#include <algorithm>
#include <utility>

namespace WordExport {
namespace {

// Widths in points of every table column, adding up to the text width of the landscape page
// (802 points): each column takes the longest word of its heading and its usual figures (a range
// such as "-1-0,6 МПа", a date) on one line at 8 points, the remark the rest.
using WidthTable = std::vector<double>;

const WidthTable &widthsOf(Widths w)
{
    static const WidthTable grid = {20, 84, 70, 46, 50, 50, 60, 40, 30, 30, 38, 46, 46, 192};
    static const WidthTable objects = {80, 80, 70, 46, 50, 50, 60, 40, 30, 30, 38, 46, 46, 136};
    return w == Widths::Objects ? objects : grid;
}

// Room between a cell's text and its lines, in points: what narrow columns need to keep a word whole.
constexpr double CellMargins = 2;

// The page and font every table document has.
Docx::Document tablePage(const QString &caption, const QDate &today)
{
    Docx::Document d;
    d.setLandscape(true);
    d.setTopMargin(20);
    d.setLeftMargin(20);
    d.setRightMargin(20);
    d.setFont(QStringLiteral("Times New Roman"), 8);
    d.typeText(heading(caption, today) + QLatin1Char('\r'));
    return d;
}

QDate todayOf(const Session &session)
{
    return session.clock().today();
}

QString stemOf(const QString &caption, const QDate &today)
{
    return caption + QLatin1Char(' ') + Dates::format(today);
}

// The rows counted while the document is made, then the thousandths of its building; the end is
// told once, when the document is built.
template <typename Make>
bool showCounted(const Session &session, const StringGrid &grid, const QString &stem, const Progress &progress,
                 Make make)
{
    constexpr int BuildSteps = 1000;
    const int rows = grid.RowCount();
    const int steps = rows + BuildSteps;
    report(progress, 0, steps);
    const Docx::Document document = make([&](int done, int) { return report(progress, done, steps); });
    QByteArray bytes;
    const Error e = document.build(&bytes, [&](int done, int) {
        return report(progress, rows + std::min(done, BuildSteps - 1), steps);
    });
    report(progress, steps, steps);
    if (e) {
        session.prompts().showError(*e);
        return false;
    }
    return ExportFiles::showDocument(session, bytes, stem, QStringLiteral(".docx"));
}

} // namespace

QString heading(const QString &caption, const QDate &today)
{
    return caption + QStringLiteral(".  ") + Dates::format(today);
}

Docx::Document gridDocument(const StringGrid &grid, const QString &caption, const QDate &today, Widths widths,
                            const Progress &progress)
{
    Docx::Document d = tablePage(caption, today);
    Docx::Table &t = d.addTable(grid.RowCount(), grid.ColCount());
    t.setBorders(true, true);
    t.setHeaderRows(1);
    const WidthTable &points = widthsOf(widths);
    for (int c = 0; c < int(points.size()) && c < grid.ColCount(); ++c)
        t.setPreferredWidth(c, points[size_t(c)]);
    t.setCellMargins(CellMargins);
    std::vector<bool> shown(size_t(grid.ColCount()));
    for (int c = 0; c < grid.ColCount(); ++c)
        shown[size_t(c)] = grid.ColWidths(c) != 0;
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QStringList cells = grid.rowCells(r);
        for (int c = 0; c < grid.ColCount() && c < cells.size(); ++c) {
            if (shown[size_t(c)])
                t.setCell(r, c, cells[c]);
        }
        report(progress, r + 1, grid.RowCount());
    }
    return d;
}

Docx::Document scheduleDocument(const StringGrid &grid, const QString &caption, const QDate &today,
                                const Progress &progress)
{
    Docx::Document d = tablePage(caption, today);
    const int cols = std::max(0, grid.ColCount() - 8);
    Docx::Table &t = d.addTable(grid.RowCount(), cols);
    t.setHeaderRows(1);
    // The months take their names ("Сентябрь") and the " xxx" mark on one line; the columns before
    // them share the rest of the page.
    static const double widths[] = {72, 60, 52, 42, 48, 46, 50, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36};
    for (int c = 0; c < int(std::size(widths)) && c < cols; ++c)
        t.setPreferredWidth(c, widths[c]);
    t.setCellMargins(CellMargins);
    t.setBorders(true, true);
    for (int r = 0; r < grid.RowCount(); ++r) {
        const QStringList cells = grid.rowCells(r);
        for (int c = 0; c <= 6 && c < cells.size(); ++c)
            t.setCell(r, c, cells[c]);
        for (int c = 15; c <= 26 && c < cells.size(); ++c)
            t.setCell(r, c - 8, cells[c]);
        report(progress, r + 1, grid.RowCount());
    }
    return d;
}

namespace {

// The report memo sets a tab stop every eight characters.
constexpr int TabColumns = 8;
// The reports name their font: a reader's own default may be much wider (DejaVu Sans) and break
// every rule into two lines. At this size the longest rule (the 119 dashes of the statistics) and
// the "=" rules after their indent keep to one line of the A4 page; readers without Times New Roman
// take a font of the same widths.
constexpr double ReportPoints = 11;
// One character column of that layout on the page, in points: about the width of a lower-case
// letter of that font, so that a label ends before the stop its TAB goes to, as it does in the memo.
constexpr double ColumnWidth = 6;

int nextStop(int column)
{
    return (column / TabColumns + 1) * TabColumns;
}

// The column where a line's last field starts when its TABs go to the stops; -1 for a line
// that has no label before its last TAB (an indent only) or no figure after it.
int lastFieldColumn(const QString &line)
{
    const qsizetype lastTab = line.lastIndexOf(QLatin1Char('\t'));
    if (lastTab < 0 || lastTab + 1 == line.size())
        return -1;
    int column = 0;
    bool label = false;
    for (qsizetype i = 0; i <= lastTab; ++i) {
        if (line[i] == QLatin1Char('\t')) {
            column = nextStop(column);
        } else {
            label = label || !line[i].isSpace();
            ++column;
        }
    }
    return label ? column : -1;
}

// The column each TAB of the line goes to; the last one to lastFieldAt when that is given.
std::vector<int> stopsOf(const QString &line, int lastFieldAt)
{
    const qsizetype lastTab = line.lastIndexOf(QLatin1Char('\t'));
    std::vector<int> stops;
    int column = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('\t')) {
            ++column;
            continue;
        }
        column = i == lastTab && lastFieldAt > 0 ? std::max(lastFieldAt, column + 1) : nextStop(column);
        stops.push_back(column);
    }
    return stops;
}

// For every line, the columns its TABs go to: the stops every eight characters, except that the
// figures of a run of neighbouring lines stand in one column, the furthest any of them reaches,
// unless that pushes a figure beyond maxColumns.
std::vector<std::vector<int>> tabColumns(const QStringList &lines, int maxColumns)
{
    std::vector<std::vector<int>> out;
    out.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size();) {
        if (lastFieldColumn(lines[i]) < 0) {
            out.push_back(stopsOf(lines[i], -1));
            ++i;
            continue;
        }
        qsizetype end = i;
        int column = 0;
        for (; end < lines.size(); ++end) {
            const int at = lastFieldColumn(lines[end]);
            if (at < 0)
                break;
            const int figure = int(lines[end].size() - lines[end].lastIndexOf(QLatin1Char('\t')) - 1);
            if (at + figure <= maxColumns || column == 0)
                column = std::max(column, at);
        }
        for (; i < end; ++i)
            out.push_back(stopsOf(lines[i], column));
    }
    return out;
}

} // namespace

Docx::Document textDocument(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normal.split(QLatin1Char('\n'));

    // The word processor's own page; the font and the tab stops are the report's.
    Docx::Document d;
    d.setFont(QStringLiteral("Times New Roman"), ReportPoints);
    const int columns = int(d.textWidth() / ColumnWidth);
    const std::vector<std::vector<int>> stops = tabColumns(lines, columns);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A stop past the end of the line would send the text after it to a line of its own.
        std::vector<double> points;
        for (const int column : stops[size_t(i)]) {
            if (column < columns)
                points.push_back(column * ColumnWidth);
        }
        d.setTabStops(points);
        d.typeText(i + 1 < lines.size() ? lines[i] + QLatin1Char('\n') : lines[i]);
    }
    return d;
}

bool show(const Session &session, const Docx::Document &document, const QString &stem)
{
    QByteArray bytes;
    if (Error e = document.build(&bytes)) {
        session.prompts().showError(*e);
        return false;
    }
    return ExportFiles::showDocument(session, bytes, stem, QStringLiteral(".docx"));
}

bool ExportGridToWord(const Session &session, const StringGrid &grid, const QString &caption, const Progress &progress)
{
    const QDate today = todayOf(session);
    return showCounted(session, grid, stemOf(caption, today), progress, [&](const Progress &rows) {
        return gridDocument(grid, caption, today, Widths::Grid, rows);
    });
}

bool ExportObjectsToWord(const Session &session, const StringGrid &grid, const QString &caption,
                         const Progress &progress)
{
    const QDate today = todayOf(session);
    return showCounted(session, grid, stemOf(caption, today), progress, [&](const Progress &rows) {
        return gridDocument(grid, caption, today, Widths::Objects, rows);
    });
}

bool ExportScheduleToWord(const Session &session, const StringGrid &grid, const QString &caption,
                          const Progress &progress)
{
    const QDate today = todayOf(session);
    return showCounted(session, grid, stemOf(caption, today), progress, [&](const Progress &rows) {
        return scheduleDocument(grid, caption, today, rows);
    });
}

bool ExportTextToWord(const Session &session, const QString &text, const QString &stem)
{
    return show(session, textDocument(text), stem);
}

} // namespace WordExport
