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

// Preferred widths in points by table column (from 1).
using WidthTable = std::vector<std::pair<int, double>>;

const WidthTable &widthsOf(Widths w)
{
    static const WidthTable grid = {{1, 30}, {2, 90}, {3, 70}, {4, 53}, {5, 53},
                                    {6, 80}, {7, 32}, {8, 40}, {9, 45}, {14, 200}};
    static const WidthTable objects = {{1, 80}, {2, 80}, {3, 70}, {4, 53}, {5, 53},
                                       {6, 80}, {7, 32}, {8, 40}, {9, 45}, {14, 160}};
    return w == Widths::Objects ? objects : grid;
}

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
    for (const auto &[col, points] : widthsOf(widths))
        t.setPreferredWidth(col - 1, points);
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
    static const double widths[] = {170, 81, 62, 51, 51, 72, 32, 24, 24, 24, 24, 24, 26, 26, 24, 24, 24, 24, 24};
    for (int c = 0; c < int(std::size(widths)); ++c)
        t.setPreferredWidth(c, widths[c]);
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

Docx::Document textDocument(const QString &text)
{
    Docx::Document d;
    d.typeText(text);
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
