#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A workbook built in memory and written as an .xlsx package. It holds what the register's
// exports set on a worksheet: cell texts, column widths and formats, merged cells, row heights
// (given, or fitted to the wrapped text as the spreadsheet program's own auto-fit would) and
// the page setup for printing.
namespace Xlsx {

enum class HAlign { General, Left, Center, Right };
enum class VAlign { Bottom, Top, Center };

struct Style
{
    QString fontName = QStringLiteral("Calibri");
    double fontSize = 11;
    bool bold = false;
    quint32 fontColor = 0x000000; // RGB
    bool wrap = false;
    bool border = false;     // thin continuous lines on the four sides
    bool textFormat = false; // number format "@": cells keep their text as typed
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;

    bool operator==(const Style &) const = default;
};

class Sheet
{
public:
    explicit Sheet(QString name)
        : m_name(std::move(name))
    {
    }

    const QString &name() const { return m_name; }
    void setLandscape(bool on) { m_landscape = on; }
    void setPaperA4(bool on) { m_a4 = on; }
    // Printed pages across and down the sheet is shrunk to; 0 leaves that direction free.
    void setFitToPages(int wide, int tall)
    {
        m_fitWide = wide;
        m_fitTall = tall;
    }
    // Rows (from 0) printed again at the top of every page.
    void setRepeatedRows(int first, int last)
    {
        m_repeatFirst = first;
        m_repeatLast = last;
    }
    // Width in characters of the default font, as spreadsheet programs count column widths;
    // style (from Book::addStyle, -1 for none) formats the empty cells of the columns.
    void setColumns(int firstCol, int lastCol, double width, int style = -1);
    void setRowHeight(int row, double points);
    // Rows first..last get the height their tallest cell needs: the lines of its text wrapped
    // at its column's width (one line where the format does not wrap) times its font's line
    // height. Merged cells are not counted. A height set by setRowHeight for such a row yields.
    void autoFitRows(int firstRow, int lastRow);
    // Rows and columns count from 0.
    void setCell(int row, int col, const QString &text, int style = -1);
    // The merged area shows the text of its top left cell; style formats all of its cells.
    void merge(int firstRow, int firstCol, int lastRow, int lastCol, int style = -1);

    struct Columns
    {
        int first, last;
        double width;
        int style;
    };
    struct Cell
    {
        int row, col;
        QString text;
        int style;
    };
    struct Range
    {
        int firstRow, firstCol, lastRow, lastCol;
        int style;
    };

private:
    friend class Book;
    QString m_name;
    bool m_landscape = false;
    bool m_a4 = false;
    int m_fitWide = -1, m_fitTall = -1;
    int m_repeatFirst = -1, m_repeatLast = -1;
    int m_fitFirst = 0, m_fitLast = -1;
    std::vector<Columns> m_columns;
    std::vector<std::pair<int, double>> m_rowHeights;
    std::vector<Cell> m_cells;
    std::vector<Range> m_merges;
};

class Book
{
public:
    // Index of the style for Sheet's calls; equal styles share one index.
    int addStyle(const Style &style);
    Sheet &addSheet(const QString &name);
    int sheetCount() const { return int(m_sheets.size()); }
    Sheet &sheet(int i) { return m_sheets[size_t(i)]; }

    // A worksheet name spreadsheet programs accept: 1 to 31 characters, none of : \ / ? * [ ]
    // and no apostrophe at either end.
    static Error checkSheetName(const QString &name);

    // The finished .xlsx package.
    Error build(QByteArray *package) const;

private:
    std::vector<Style> m_styles;
    std::vector<Sheet> m_sheets;
};

// What autoFitRows counts with: the lines `text` takes wrapped at a line `lineEms` ems of its
// font long (words kept whole where they fit, a longer word broken), how many ems of a font size
// a column `width` characters of the default font wide holds, and the height in points of one
// line of a font size.
int wrappedLines(const QString &text, double lineEms);
double lineEms(double width, double fontSize);
double lineHeight(double fontSize);

} // namespace Xlsx
