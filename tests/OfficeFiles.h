#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

// What the tests read back from the produced .xlsx and .docx files, parsed from the package
// parts with libzip and pugixml.

struct XlsxSheetView
{
    QString name;
    bool landscape = false;
    int paperSize = 0;                  // 9 is A4; 0 when the file names none
    bool fitToPage = false;             // the page setup shrinks the print to fitToWidth x fitToHeight
    int fitToWidth = 1, fitToHeight = 1; // pages; 0 for as many as needed
    QString printTitles;                // rows repeated on every page, "'Sheet'!$1:$1"
    QMap<QString, QString> cells;       // "A1" -> text (shared or inline strings)
    QMap<QString, int> cellStyles;      // "A1" -> style index
    QMap<int, double> columnWidths;     // column from 1 -> width as the file stores it
    QStringList merges;                 // "D5:F5"
    QMap<int, double> rowHeights;       // rows with a height of their own
    QString text(const QString &ref) const { return cells.value(ref); }
};

struct XlsxStyleView
{
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    bool wrap = false;
    bool border = false;
    bool textFormat = false;
    QString hAlign, vAlign;
};

struct XlsxView
{
    bool ok = false;
    std::vector<XlsxSheetView> sheets;
    std::vector<XlsxStyleView> styles; // cellXfs in order
    XlsxStyleView style(const XlsxSheetView &sheet, const QString &ref) const
    {
        const int i = sheet.cellStyles.value(ref, 0);
        return i >= 0 && size_t(i) < styles.size() ? styles[size_t(i)] : XlsxStyleView{};
    }
};

XlsxView readXlsx(const QByteArray &bytes);

struct DocxTableView
{
    std::vector<QStringList> rows;
    std::vector<int> gridWidths;  // twentieths of a point
    std::vector<QString> cellWidths; // of the first row: "dxa:1600" or "auto"
    int headerRows = 0;              // rows repeated on every page
    bool insideLines = false, outsideLines = false;
};

struct DocxView
{
    bool ok = false;
    QStringList paragraphs; // body paragraphs outside tables, tabs of the word processor as "\t"
    std::vector<std::vector<int>> tabStops; // of each of those paragraphs, twentieths of a point
    int textTabs = 0; // TAB characters inside text elements, which a word processor shows as a blank
    std::vector<DocxTableView> tables;
    bool landscape = false;
    int pageWidth = 0, pageHeight = 0;
    int marginTop = 0, marginLeft = 0, marginRight = 0, marginBottom = 0;
    QString fontName;
    int fontHalfPoints = 0;
};

DocxView readDocx(const QByteArray &bytes);

// The first part of an office package that a reader keeping strictly to XML 1.0 refuses (a
// control character, even as a character reference), with the reader's reason; empty when every
// part reads.
QString strictXmlFault(const QByteArray &package);
