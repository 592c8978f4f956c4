/*
 * Checks that the spreadsheet and word-processor writers put into the package what they are asked
 * for. Each test builds a file in memory, asserts that build or fillFromTemplate returned
 * std::nullopt (no error), then reads the bytes back through readXlsx or readDocx into plain view
 * structs and compares. Xlsx::Sheet and Docx::Table take rows and columns counted from 0. The
 * views, cellAddress and the cell lists given to fillFromTemplate count from 1, so setCell(1, 2,
 * ...) is checked as C2 and setRowHeight(5, ...) as row 6. The last test runs all three writers on
 * the same planted text and reads each result with a strict XML 1.0 reader.
 */
#include "Documents.h"
#include "DocxDocument.h"
#include "OfficeFiles.h"
#include "TestSupport.h"
#include "XlsxBook.h"
#include "XlsxTemplate.h"
#include "ZipPackage.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// libxlsxwriter stores a width with the padding of the default font added.
double storedWidth(double width)
{
    // Example: a column set to 7 reads back as 7.7109375, and one set to 36 as 36.7109375.
    return width + 0.7109375;
}

} // namespace

TEST(XlsxBook, CellsWidthsMergesAndOrientationReachTheFile)
{
    Xlsx::Book book;
    Xlsx::Style head;
    head.fontName = QStringLiteral("Times New Roman");
    head.fontSize = 18;
    head.bold = true;
    head.border = true;
    head.textFormat = true;
    head.hAlign = Xlsx::HAlign::Center;
    head.vAlign = Xlsx::VAlign::Center;
    // The returned index goes as the last argument of setCell. A1 is the only cell given it, and
    // its font, size, flags and alignments are read back at the end.
    const int h = book.addStyle(head);
    EXPECT_EQ(book.addStyle(head), h); // equal styles share one format
    Xlsx::Sheet &s = book.addSheet(QStringLiteral("Приборы КИП и А СКЛАД"));
    s.setLandscape(true);
    // Columns 0 to 0 are column A (file column 1), and columns 1 to 3 are B to D (file columns 2
    // to 4). The checks below look at both ends of the second range.
    s.setColumns(0, 0, 7);
    s.setColumns(1, 3, 36);
    s.setCell(0, 0, QStringLiteral("№"), h);
    s.setCell(1, 1, QStringLiteral("Манометр ДМ-100"));
    s.setCell(1, 2, QStringLiteral("0012")); // text stays text, leading zeros and all
    // merge(3, 1, 3, 3) spans row 4 from B to D and reads back as the single reference B4:D4. The
    // area's text is set on its top-left cell, B4, after the merge.
    s.merge(3, 1, 3, 3);
    s.setCell(3, 1, QStringLiteral("слитно"));
    s.setRowHeight(5, 30);

    QByteArray bytes;
    // build writes the package into bytes and returns no value on success. A refused sheet name
    // makes it return an error instead, as SheetNamesSpreadsheetsRefuse shows.
    ASSERT_EQ(book.build(&bytes), std::nullopt);
    const XlsxView v = readXlsx(bytes);
    ASSERT_TRUE(v.ok);
    ASSERT_EQ(v.sheets.size(), 1u);
    const XlsxSheetView &sv = v.sheets[0];
    EXPECT_EQ(sv.name, QStringLiteral("Приборы КИП и А СКЛАД"));
    EXPECT_TRUE(sv.landscape);
    EXPECT_EQ(sv.text("A1"), QStringLiteral("№"));
    EXPECT_EQ(sv.text("B2"), QStringLiteral("Манометр ДМ-100"));
    EXPECT_EQ(sv.text("C2"), QStringLiteral("0012"));
    EXPECT_EQ(sv.text("B4"), QStringLiteral("слитно"));
    EXPECT_EQ(sv.merges, QStringList{QStringLiteral("B4:D4")});
    EXPECT_DOUBLE_EQ(sv.columnWidths.value(1), storedWidth(7));
    EXPECT_DOUBLE_EQ(sv.columnWidths.value(2), storedWidth(36));
    EXPECT_DOUBLE_EQ(sv.columnWidths.value(4), storedWidth(36));
    EXPECT_DOUBLE_EQ(sv.rowHeights.value(6), 30);
    const XlsxStyleView a1 = v.style(sv, QStringLiteral("A1"));
    EXPECT_EQ(a1.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(a1.fontSize, 18);
    EXPECT_TRUE(a1.bold && a1.border && a1.textFormat);
    EXPECT_EQ(a1.hAlign, QStringLiteral("center"));
    EXPECT_EQ(a1.vAlign, QStringLiteral("center"));
}

TEST(XlsxBook, SheetNamesSpreadsheetsRefuse)
{
    // checkSheetName returns an error for a refused name and nothing for an accepted one. The
    // cases put the length limit between 31 and 32 characters, and refuse an empty name, square
    // brackets, a slash and a leading apostrophe.
    const struct
    {
        QString name;
        bool ok;
    } cases[] = {
        {QStringLiteral("Котельная"), true},
        {QString(31, QLatin1Char('x')), true},
        {QString(32, QLatin1Char('x')), false},
        {QString(), false},
        {QStringLiteral("Цех [2]"), false},
        {QStringLiteral("Участок 1/2"), false},
        {QStringLiteral("'Склад"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!Xlsx::Book::checkSheetName(c.name).has_value(), c.ok) << c.name.toStdString();
    Xlsx::Book book;
    book.addSheet(QStringLiteral("Цех [2]"));
    QByteArray bytes;
    EXPECT_TRUE(book.build(&bytes).has_value());
}

TEST(XlsxBook, WrappedTextLines)
{
    // Each case is a text, a line width in ems and the count wrappedLines should give. An empty
    // text still takes one line and a newline starts one. A word that does not fit goes whole to
    // the next line, and only a word longer than the line is split.
    const struct
    {
        QString text;
        double lineEms;
        int lines;
    } cases[] = {
        {QString(), 10, 1},
        {QStringLiteral("Манометр"), 10, 1},
        {QStringLiteral("Манометр показывающий"), 10, 2}, // the second word goes down whole
        {QStringLiteral("Манометр показывающий"), 12, 1},
        {QStringLiteral("строка\nвторая"), 10, 2},
        {QString(40, QLatin1Char('a')), 10, 3}, // a word longer than the line is broken
        {QStringLiteral("а   б"), 10, 1},          // runs of blanks take no lines
        {QStringLiteral("ааааааааааааааааааа ббббббббббббббббббб"), 10, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Xlsx::wrappedLines(c.text, c.lineEms), c.lines) << c.text.toStdString() << " / " << c.lineEms;
    // A wider column or a smaller font holds more.
    EXPECT_GT(Xlsx::lineEms(36, 18), Xlsx::lineEms(20, 18));
    EXPECT_GT(Xlsx::lineEms(36, 11), Xlsx::lineEms(36, 18));
    EXPECT_GT(Xlsx::lineHeight(18), 18);
}

TEST(XlsxBook, FittedRowsAndPageSetupReachTheFile)
{
    Xlsx::Book book;
    Xlsx::Style wrap, plain;
    wrap.fontSize = plain.fontSize = 18;
    wrap.wrap = true;
    const int w = book.addStyle(wrap), p = book.addStyle(plain);
    Xlsx::Sheet &s = book.addSheet(QStringLiteral("Лист"));
    s.setColumns(0, 1, 20);
    // setPaperA4 reads back as paper size 9. setFitToPages(1, 0) reads back as one page across and
    // as many down as needed, and setRepeatedRows(0, 0) as the print titles 'Лист'!$1:$1.
    s.setPaperA4(true);
    s.setFitToPages(1, 0);
    s.setRepeatedRows(0, 0);
    const QString longText = QStringLiteral("Манометр избыточного давления показывающий сигнализирующий");
    s.setCell(0, 0, QStringLiteral("Прибор"), w);
    s.setCell(1, 0, longText, w);
    s.setCell(1, 1, QStringLiteral("ДМ"), w);
    s.setCell(2, 0, longText, p); // not wrapped: one line
    s.setCell(3, 0, longText, w); // merged: left as it is
    s.merge(3, 0, 3, 1, w);
    s.setCell(4, 0, QString(), w);
    s.setRowHeight(1, 100); // the fit decides within its rows
    s.setRowHeight(6, 30);
    // autoFitRows(0, 4) sets rows 0 to 4 (file rows 1 to 5) from their wrapped cells. Row 0 holds
    // one short word and gets one line. Row 1 gets the lines of its longest cell, the long text,
    // which replaces the 100 set above. Row 2 is plain and gets one line, row 3 is merged and gets
    // no height, and row 4 is empty yet counts as one line. Row 6 lies outside the range and keeps
    // its 30.
    s.autoFitRows(0, 4);

    QByteArray bytes;
    ASSERT_EQ(book.build(&bytes), std::nullopt);
    const XlsxView v = readXlsx(bytes);
    ASSERT_TRUE(v.ok);
    const XlsxSheetView &sv = v.sheets[0];
    const double line = Xlsx::lineHeight(18);
    const int longLines = Xlsx::wrappedLines(longText, Xlsx::lineEms(20, 18));
    EXPECT_GE(longLines, 3);
    EXPECT_DOUBLE_EQ(sv.rowHeights.value(1), line);
    EXPECT_DOUBLE_EQ(sv.rowHeights.value(2), longLines * line);
    EXPECT_DOUBLE_EQ(sv.rowHeights.value(3), line);
    EXPECT_FALSE(sv.rowHeights.contains(4));
    EXPECT_DOUBLE_EQ(sv.rowHeights.value(5), line);
    EXPECT_DOUBLE_EQ(sv.rowHeights.value(7), 30);
    EXPECT_EQ(sv.paperSize, 9);
    EXPECT_TRUE(sv.fitToPage);
    EXPECT_EQ(sv.fitToWidth, 1);
    EXPECT_EQ(sv.fitToHeight, 0);
    EXPECT_EQ(sv.printTitles, QStringLiteral("'Лист'!$1:$1"));

    // Nothing asked: the spreadsheet program's defaults.
    Xlsx::Book bare;
    bare.addSheet(QStringLiteral("Лист")).setCell(0, 0, longText, bare.addStyle(wrap));
    ASSERT_EQ(bare.build(&bytes), std::nullopt);
    const XlsxSheetView b = readXlsx(bytes).sheets.at(0);
    EXPECT_TRUE(b.rowHeights.isEmpty());
    EXPECT_EQ(b.paperSize, 0);
    EXPECT_FALSE(b.fitToPage);
    EXPECT_TRUE(b.printTitles.isEmpty());
}

TEST(XlsxTemplate, FillsCellsKeepingTheTemplatesFormats)
{
    Xlsx::Book book;
    Xlsx::Style bold;
    bold.bold = true;
    const int b = book.addStyle(bold);
    Xlsx::Sheet &s = book.addSheet(QStringLiteral("Паспорт"));
    s.setCell(2, 5, QStringLiteral("ПАСПОРТ"), b); // F3
    s.setCell(5, 0, QStringLiteral("Заводской №"));  // A6
    s.merge(5, 3, 5, 5, b);                          // D6:F6
    s.setCell(9, 0, QStringLiteral("подпись"));      // A10
    book.addSheet(QStringLiteral("Второй")).setCell(0, 0, QStringLiteral("не трогать"));
    QByteArray templ;
    ASSERT_EQ(book.build(&templ), std::nullopt);

    QByteArray filled;
    // fillFromTemplate takes (row, column) counted from 1 and writes into the first sheet. A cell
    // that exists keeps its style, so F3 stays bold, and D6, the top left of the merged area,
    // shows the bold format the merge was given. Cells and rows the template lacks are added
    // without disturbing the text around them, and the merges and the second sheet stay as they
    // were.
    ASSERT_EQ(Xlsx::fillFromTemplate(templ,
                                     {{3, 6, QStringLiteral("ПАСПОРТ № 17")},
                                      {6, 4, QStringLiteral("A-0012")},       // into a merged area
                                      {6, 2, QStringLiteral("между")},        // before existing cells of a row
                                      {4, 20, QStringLiteral("12 мес.")},     // a row the template lacks
                                      {20, 7, QStringLiteral("после <&> всех")}}, // below the last row
                                     &filled),
              std::nullopt);
    const XlsxView v = readXlsx(filled);
    ASSERT_TRUE(v.ok);
    ASSERT_EQ(v.sheets.size(), 2u);
    const XlsxSheetView &p = v.sheets[0];
    EXPECT_EQ(p.text("F3"), QStringLiteral("ПАСПОРТ № 17"));
    EXPECT_TRUE(v.style(p, QStringLiteral("F3")).bold);
    EXPECT_EQ(p.text("D6"), QStringLiteral("A-0012"));
    EXPECT_TRUE(v.style(p, QStringLiteral("D6")).bold);
    EXPECT_EQ(p.text("B6"), QStringLiteral("между"));
    EXPECT_EQ(p.text("A6"), QStringLiteral("Заводской №"));
    EXPECT_EQ(p.text("T4"), QStringLiteral("12 мес."));
    EXPECT_EQ(p.text("G20"), QStringLiteral("после <&> всех"));
    EXPECT_EQ(p.text("A10"), QStringLiteral("подпись"));
    EXPECT_EQ(p.merges, QStringList{QStringLiteral("D6:F6")});
    EXPECT_EQ(v.sheets[1].text("A1"), QStringLiteral("не трогать"));

    QByteArray none;
    // Bytes that are no workbook make fillFromTemplate return an error instead of a file.
    EXPECT_TRUE(Xlsx::fillFromTemplate(QByteArray("not a workbook"), {}, &none).has_value());
}

TEST(XlsxTemplate, CellAddresses)
{
    // cellAddress(row, column) counts both from 1 and spells the column in letters A to Z with no
    // zero digit. 27 is 1·26 + 1, giving AA. 702 is 26·26 + 26, giving ZZ. 703 needs a third
    // letter, giving AAA.
    EXPECT_EQ(Xlsx::cellAddress(1, 1), QStringLiteral("A1"));
    EXPECT_EQ(Xlsx::cellAddress(20, 26), QStringLiteral("Z20"));
    EXPECT_EQ(Xlsx::cellAddress(3, 27), QStringLiteral("AA3"));
    EXPECT_EQ(Xlsx::cellAddress(2, 702), QStringLiteral("ZZ2"));
    EXPECT_EQ(Xlsx::cellAddress(2, 703), QStringLiteral("AAA2"));
}

TEST(DocxDocument, PageFontParagraphsAndTable)
{
    Docx::Document d;
    d.setLandscape(true);
    // Margins and font size are given in points. 20 points read back as 400 twentieths of a point,
    // and the 8-point font as 16 half points.
    d.setTopMargin(20);
    d.setLeftMargin(20);
    d.setRightMargin(20);
    d.setFont(QStringLiteral("Times New Roman"), 8);
    // The trailing carriage return ends the paragraph and is not kept in its text, while the two
    // blanks in the middle are.
    d.typeText(QStringLiteral("Заголовок.  15.03.2024\r"));
    Docx::Table &t = d.addTable(2, 3);
    t.setBorders(true, true);
    t.setPreferredWidth(0, 30);
    t.setPreferredWidth(2, 200);
    t.setCell(0, 0, QStringLiteral("№"));
    t.setCell(1, 1, QStringLiteral("a < b & c"));

    QByteArray bytes;
    ASSERT_EQ(d.build(&bytes), std::nullopt);
    const DocxView v = readDocx(bytes);
    ASSERT_TRUE(v.ok);
    EXPECT_TRUE(v.landscape);
    EXPECT_GT(v.pageWidth, v.pageHeight);
    EXPECT_EQ(v.marginTop, 400);
    EXPECT_EQ(v.marginLeft, 400);
    EXPECT_EQ(v.marginRight, 400);
    EXPECT_EQ(v.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(v.fontHalfPoints, 16);
    ASSERT_GE(v.paragraphs.size(), 1);
    EXPECT_EQ(v.paragraphs[0], QStringLiteral("Заголовок.  15.03.2024"));
    ASSERT_EQ(v.tables.size(), 1u);
    const DocxTableView &tv = v.tables[0];
    EXPECT_TRUE(tv.insideLines && tv.outsideLines);
    ASSERT_EQ(tv.rows.size(), 2u);
    EXPECT_EQ(tv.rows[0], QStringList({QStringLiteral("№"), QString(), QString()}));
    EXPECT_EQ(tv.rows[1][1], QStringLiteral("a < b & c"));
    // The preferences (30 and 200 points, the column without one an even third of the line) are
    // scaled to fill the text width.
    ASSERT_EQ(tv.gridWidths.size(), 3u);
    EXPECT_EQ(tv.gridWidths[0] + tv.gridWidths[1] + tv.gridWidths[2], v.pageWidth - 400 - 400);
    EXPECT_NEAR(double(tv.gridWidths[2]) / tv.gridWidths[0], 200.0 / 30, 0.02);
    EXPECT_NEAR(double(tv.gridWidths[1]) / tv.gridWidths[0], (v.pageWidth - 800) / 3 / 600.0, 0.02);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_EQ(tv.cellWidths[c], QStringLiteral("dxa:%1").arg(tv.gridWidths[c]));
}

TEST(DocxDocument, TypedTextKeepsLinesAndTabs)
{
    Docx::Document d;
    d.typeText(QStringLiteral("Отчет\r\n"));
    // Stops in any order, given twice: each stands once, in order, in the paragraphs from here on.
    d.setTabStops({72, 36, 72});
    // Each \t becomes the word processor's tab, read back as \t in the paragraph, and none stays
    // as a TAB character in text, so textTabs is 0. The stops 36 and 72 points read back as 720
    // and 1440. The paragraph left open after the last \r\n is written as the trailing empty one
    // and carries the stops too. Отчет, ended before setTabStops, has no stops.
    d.typeText(QStringLiteral("Склад\t\t5 шт.\r\n\r\nконец\r\n"));
    QByteArray bytes;
    ASSERT_EQ(d.build(&bytes), std::nullopt);
    const DocxView v = readDocx(bytes);
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.paragraphs, QStringList({QStringLiteral("Отчет"), QStringLiteral("Склад\t\t5 шт."), QString(),
                                         QStringLiteral("конец"), QString()}));
    EXPECT_EQ(v.textTabs, 0);
    const std::vector<int> stops = {720, 1440};
    EXPECT_EQ(v.tabStops, std::vector<std::vector<int>>({{}, stops, stops, stops, stops}));
    EXPECT_FALSE(v.landscape);
    EXPECT_TRUE(v.fontName.isEmpty()); // the word processor's default font
}

TEST(Documents, FreshPathNeverTakesAnExistingFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    // freshPath gives folder + name + suffix while no such file exists. Otherwise it adds a number
    // in brackets and skips numbers already taken: with Отчет.docx and Отчет (2).docx present, the
    // result is Отчет (3).docx.
    EXPECT_EQ(Documents::freshPath(folder, QStringLiteral("Отчет"), QStringLiteral(".docx")), folder + QStringLiteral("Отчет.docx"));
    writeBytes(folder + QStringLiteral("Отчет.docx"), "x");
    writeBytes(folder + QStringLiteral("Отчет (2).docx"), "x");
    EXPECT_EQ(Documents::freshPath(folder, QStringLiteral("Отчет"), QStringLiteral(".docx")),
              folder + QStringLiteral("Отчет (3).docx"));

    FakeLauncher launcher;
    ScriptedPrompts prompts;
    // open starts xdg-open on the path, and print starts headless libreoffice printing. The fake
    // launcher records both command lines, and neither call logs a prompt.
    Documents::open(launcher, prompts, QStringLiteral("/tmp/a.docx"));
    Documents::print(launcher, FakePrinters(), prompts, QStringLiteral("/p/PassPrint.xlsx"));
    EXPECT_EQ(launcher.started, QStringList({QStringLiteral("xdg-open /tmp/a.docx"),
                                             QStringLiteral("libreoffice --headless -p /p/PassPrint.xlsx")}));
    EXPECT_EQ(prompts.log, QStringList());
}

// Text from a base may hold characters XML cannot carry; written into a cell (even as a
// character reference) they stop a strict reader at that cell, and the document shows nothing
// from there on. Every writer leaves them out and keeps the rest of the text.
TEST(OfficeWriters, CharactersXmlCannotCarryAreLeftOut)
{
    // The literal is split after \x1b because a hex escape takes every hex digit that follows, so
    // \x1b100 would be read as one escape. The text plants two control characters, the
    // non-character U+FFFE and a lone surrogate U+D800. The tab is allowed in XML and must
    // survive.
    const QString planted = QStringLiteral("ТСП\x01-\x1b" "100") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral(" кл.\t1");
    const QString kept = QStringLiteral("ТСП-100 кл.\t1");
    const struct {
        const char *writer;
        std::function<QByteArray()> build;
        std::function<QString(const QByteArray &)> cell;
    } cases[] = {
        {"workbook",
         [&] {
             Xlsx::Book book;
             book.addSheet(QStringLiteral("Лист")).setCell(0, 0, planted);
             QByteArray bytes;
             EXPECT_EQ(book.build(&bytes), std::nullopt);
             return bytes;
         },
         [](const QByteArray &bytes) { return readXlsx(bytes).sheets.at(0).text(QStringLiteral("A1")); }},
        {"workbook from a template",
         [&] {
             Xlsx::Book book;
             book.addSheet(QStringLiteral("Паспорт")).setCell(0, 0, QStringLiteral("шаблон"));
             QByteArray templ, bytes;
             EXPECT_EQ(book.build(&templ), std::nullopt);
             EXPECT_EQ(Xlsx::fillFromTemplate(templ, {{4, 6, planted}}, &bytes), std::nullopt);
             return bytes;
         },
         [](const QByteArray &bytes) { return readXlsx(bytes).sheets.at(0).text(QStringLiteral("F4")); }},
        {"document",
         [&] {
             Docx::Document d;
             d.addTable(1, 1).setCell(0, 0, planted);
             QByteArray bytes;
             EXPECT_EQ(d.build(&bytes), std::nullopt);
             return bytes;
         },
         [](const QByteArray &bytes) { return readDocx(bytes).tables.at(0).rows.at(0).value(0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writer);
        const QByteArray bytes = c.build();
        EXPECT_EQ(strictXmlFault(bytes), QString());
        EXPECT_EQ(c.cell(bytes), kept);
    }
}
