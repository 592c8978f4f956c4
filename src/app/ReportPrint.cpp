/*
 * Breaks the report's lines to fit a page and paints them on a paged device. layOut measures each
 * character with the given advance and each TAB with nextTabStop, cuts a line where the next
 * character would pass the page width, then groups the pieces into pages. print takes the geometry
 * from the painter's viewport and font, calls layOut, and draws each piece run by run between its
 * TABs.
 */
#include "ReportPrint.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace ReportPrint {

namespace {

int nextTabStop(int x, int tabWidth)
{
    // A TAB always moves forward: with tabWidth 32, x 10 goes to 32 and x 32 goes to 64.
    return (x / tabWidth + 1) * tabWidth;
}

// Screen fonts given in pixels keep their size on paper: 96 pixels to the inch.
QFont printerFont(const QFont &font)
{
    QFont f = font;
    if (font.pixelSize() > 0)
        f.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
    return f;
}

} // namespace

int textWidth(const QString &text, const Advance &advance, int tabWidth)
{
    int x = 0;
    for (const QChar c : text)
        x = c == QLatin1Char('\t') ? nextTabStop(x, tabWidth) : x + advance(c);
    return x;
}

QList<QStringList> layOut(const QStringList &lines, const Page &page, const Advance &advance)
{
    QStringList printed;
    for (const QString &line : lines) {
        // A blank line stays a blank printed line instead of vanishing.
        if (line.isEmpty()) {
            printed.append(QString());
            continue;
        }
        qsizetype start = 0;
        while (start < line.size()) {
            int x = 0;
            qsizetype end = start;
            while (end < line.size()) {
                const QChar c = line[end];
                const int next = c == QLatin1Char('\t') ? nextTabStop(x, page.tabWidth) : x + advance(c);
                // The end > start test keeps at least one character per piece. With width 100 and
                // advances of 30, three characters reach 90 and the fourth would make 120, so the
                // piece ends after three.
                if (next > page.width && end > start)
                    break;
                x = next;
                ++end;
            }
            // The piece keeps its TABs, and the next piece is measured from x 0 again.
            printed.append(line.mid(start, end - start));
            start = end;
        }
    }
    QList<QStringList> pages;
    const int perPage = std::max(1, page.linesPerPage);
    for (qsizetype i = 0; i < printed.size(); i += perPage)
        pages.append(printed.mid(i, perPage));
    return pages;
}

bool print(QPagedPaintDevice &device, const QStringList &lines, const QFont &font)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setFont(printerFont(font));
    const QFontMetrics fm = painter.fontMetrics();
    Page page;
    page.width = painter.viewport().width();
    // At least 1, since the viewport height is divided by it next.
    page.lineHeight = std::max(1, fm.lineSpacing());
    page.linesPerPage = std::max(1, painter.viewport().height() / page.lineHeight);
    // Eight average characters: a 7 px average puts the stops every 56 px.
    page.tabWidth = std::max(1, 8 * fm.averageCharWidth());
    const Advance advance = [&fm](QChar c) { return fm.horizontalAdvance(c); };

    const QList<QStringList> pages = layOut(lines, page, advance);
    for (qsizetype p = 0; p < pages.size(); ++p) {
        if (p > 0)
            device.newPage();
        // drawText at a point puts the baseline there, so the first line starts one ascent down.
        int y = fm.ascent();
        for (const QString &line : pages[p]) {
            // Runs between TABs are drawn where the tab stops put them.
            int x = 0;
            qsizetype runStart = 0;
            // The loop runs up to i == size so the run after the last TAB is drawn too.
            for (qsizetype i = 0; i <= line.size(); ++i) {
                if (i < line.size() && line[i] != QLatin1Char('\t'))
                    continue;
                const QString run = line.mid(runStart, i - runStart);
                if (!run.isEmpty()) {
                    painter.drawText(QPoint(x, y), run);
                    x += textWidth(run, advance, page.tabWidth);
                }
                if (i < line.size())
                    x = nextTabStop(x, page.tabWidth);
                runStart = i + 1;
            }
            y += page.lineHeight;
        }
    }
    return painter.end();
}

} // namespace ReportPrint
