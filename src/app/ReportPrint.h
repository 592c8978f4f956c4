#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;

// The report goes to the printer as to a text device: each line one printed line, TABs kept
// (they move to the next tab stop), a line too wide for the page goes on in the next line, and a
// new page starts when one is full. No header, page numbers or margins of its own.
namespace ReportPrint {

struct Page
{
    int width = 0;       // printable width in device pixels
    int lineHeight = 1;  // distance of two printed lines
    int linesPerPage = 1;
    int tabWidth = 1;
};

// Advance of one character (never a TAB) in device pixels.
using Advance = std::function<int(QChar)>;

// x position after the text, TABs moving to the next multiple of tabWidth.
int textWidth(const QString &text, const Advance &advance, int tabWidth);
// The printed lines of the memo's lines, page by page. A line holds at least one character, so
// a page narrower than a character still makes progress.
QList<QStringList> layOut(const QStringList &lines, const Page &page, const Advance &advance);

// Prints the lines on the device in the font (its size taken in points, as a printer's font is).
// False when the device could not be opened for painting.
bool print(QPagedPaintDevice &device, const QStringList &lines, const QFont &font);

} // namespace ReportPrint
