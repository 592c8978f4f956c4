#pragma once

#include "Error.h"
#include "Progress.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

// A word-processing document (.docx) built in memory: paragraphs of plain text with their tab
// stops and tables, an A4 page in either orientation with its margins, and one font for the whole
// document.
namespace Docx {

class Table
{
public:
    Table(int rows, int cols);

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Column from 0; the width in points. A column without one takes an even share of the text
    // width (as a new table of the word processor does). The widths are preferences: a table
    // wider or narrower than the page's text width is scaled to it, the columns keeping their
    // proportions.
    void setPreferredWidth(int col, double points);
    std::optional<double> preferredWidth(int col) const { return m_widths[size_t(col)]; }
    // Single lines around the table and between its cells.
    void setBorders(bool inside, bool outside);
    bool insideBorders() const { return m_inside; }
    bool outsideBorders() const { return m_outside; }
    // The first rows repeated at the top of every page the table runs onto.
    void setHeaderRows(int rows) { m_headerRows = std::max(0, rows); }
    int headerRows() const { return m_headerRows; }
    // Room between a cell's text and its left and right lines, in points; the word processor's
    // own (5.4) when not set. Narrow columns of figures keep their text on one line with less.
    void setCellMargins(double points) { m_cellMargins = std::max(0.0, points); }
    std::optional<double> cellMargins() const { return m_cellMargins; }
    void setCell(int row, int col, const QString &text);
    const QString &cell(int row, int col) const { return m_cells[size_t(row) * size_t(m_cols) + size_t(col)]; }

private:
    int m_rows, m_cols;
    std::vector<std::optional<double>> m_widths;
    std::vector<QString> m_cells;
    bool m_inside = false, m_outside = false;
    int m_headerRows = 0;
    std::optional<double> m_cellMargins;
};

class Document
{
public:
    void setLandscape(bool on) { m_landscape = on; }
    // Margins in points; a margin not set keeps the default page's.
    void setTopMargin(double points) { m_top = points; }
    void setLeftMargin(double points) { m_left = points; }
    void setRightMargin(double points) { m_right = points; }
    // Font of the whole document; without one the word processor's default applies.
    void setFont(const QString &name, double points);

    // Text typed in: every line break (CR LF, CR or LF) ends a paragraph, TAB stays a tab.
    void typeText(const QString &text);
    // Tab stops, in points from the left margin, of the paragraph being typed and of those typed
    // after it until set again; before the last one they replace the word processor's default
    // stops, after it those go on.
    void setTabStops(const std::vector<double> &points);
    // Width of a line of text on the page, in points.
    double textWidth() const;
    Table &addTable(int rows, int cols);

    // The finished .docx package. Progress counts thousandths: the first half while the tables'
    // rows are written, the second while the package is packed.
    Error build(QByteArray *package, const Progress &progress = {}) const;

private:
    qsizetype estimatedSize() const;

    bool m_landscape = false;
    std::optional<double> m_top, m_left, m_right;
    QString m_fontName;
    double m_fontSize = 0;
    struct Paragraph
    {
        QString text;
        std::vector<int> tabStops; // twentieths of a point
    };
    void endParagraph();

    Paragraph m_pending; // the paragraph not yet ended
    std::vector<std::variant<Paragraph, Table>> m_body; // ended paragraphs and tables
};

} // namespace Docx
