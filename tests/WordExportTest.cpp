/*
 * Tests the Word export. gridDocument and scheduleDocument build landscape table documents, and
 * textDocument turns report lines into paragraphs with tab stops. Each built document is read back
 * through viewOf into a DocxView, so page size, margins, fonts, column widths and cell text are
 * checked as a reader of the .docx sees them. ExportGridToWord and ExportTextToWord write a file
 * under the test's documents folder and pass it to the launcher.
 */
#include "DocxDocument.h"
#include "ExportFixture.h"
#include "OfficeFiles.h"
#include "Statistics.h"
#include "VerificationReport.h"
#include "WordExport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The fixed date given to the builders; in headings it appears as 15.03.2024 after the caption.
const QDate Today(2024, 3, 15);

// Builds d into bytes and parses them back. A build error fails the calling test, but the view of
// whatever bytes came out is still returned, so callers check v.ok or the table count before
// indexing.
DocxView viewOf(const Docx::Document &d)
{
    QByteArray bytes;
    EXPECT_EQ(d.build(&bytes), std::nullopt);
    return readDocx(bytes);
}

} // namespace

TEST(WordExport, ListGivesALandscapeTableUnderADatedHeading)
{
    auto g = instrumentList({QStringLiteral("Манометр"), QStringLiteral("Термометр")});
    const DocxView v = viewOf(WordExport::gridDocument(*g, QStringLiteral("Приборы КИП и А в РЕМОНТ"), Today,
                                                       WordExport::Widths::Grid));
    ASSERT_TRUE(v.ok);
    EXPECT_TRUE(v.landscape);
    // Margins and widths are in twentieths of a point, so 400 is 20 points; the font size 16 is in
    // half-points, that is 8 points.
    EXPECT_EQ(v.marginTop, 400);
    EXPECT_EQ(v.marginLeft, 400);
    EXPECT_EQ(v.marginRight, 400);
    EXPECT_EQ(v.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(v.fontHalfPoints, 16);
    ASSERT_FALSE(v.paragraphs.isEmpty());
    // The heading is the caption, a period, two spaces and the date as dd.MM.yyyy.
    EXPECT_EQ(v.paragraphs[0], QStringLiteral("Приборы КИП и А в РЕМОНТ.  15.03.2024"));
    ASSERT_EQ(v.tables.size(), 1u);
    const DocxTableView &t = v.tables[0];
    EXPECT_TRUE(t.insideLines && t.outsideLines);
    ASSERT_EQ(t.rows.size(), 4u); // header, two instruments, the empty last row
    // Fourteen columns, the last headed as the remark.
    EXPECT_EQ(t.rows[0].size(), 14);
    EXPECT_EQ(t.rows[0][13], QStringLiteral("Примечание"));
    EXPECT_EQ(t.rows[2][1], QStringLiteral("Термометр"));
    // The trailing empty row still has all fourteen cells, each empty.
    EXPECT_EQ(t.rows[3], QStringList(14, QString()));
}

TEST(WordExport, TablesFitThePageKeepingThePreferredProportionsAndRepeatTheirHeader)
{
    auto list = instrumentList({QStringLiteral("Манометр")});
    // Twenty-seven columns of empty cells; only the widths that the schedule's columns get are
    // looked at.
    StringGrid schedule(27, 3);
    const struct
    {
        const char *kind;
        Docx::Document document;
        std::vector<int> preferred; // points; 0 for a column without a preference
    } cases[] = {
        {"list", WordExport::gridDocument(*list, QStringLiteral("Склад"), Today, WordExport::Widths::Grid),
         {20, 84, 70, 46, 50, 50, 60, 40, 30, 30, 38, 46, 46, 192}},
        {"object", WordExport::gridDocument(*list, QStringLiteral("Котельная"), Today, WordExport::Widths::Objects),
         {80, 80, 70, 46, 50, 50, 60, 40, 30, 30, 38, 46, 46, 136}},
        {"schedule", WordExport::scheduleDocument(schedule, QStringLiteral("График"), Today),
         {72, 60, 52, 42, 48, 46, 50, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36}},
    };
    for (const auto &c : cases) {
        const DocxView v = viewOf(c.document);
        ASSERT_EQ(v.tables.size(), 1u) << c.kind;
        const DocxTableView &t = v.tables[0];
        ASSERT_EQ(t.gridWidths.size(), c.preferred.size()) << c.kind;
        // The columns fill the text width of the landscape page, not more.
        const int textWidth = v.pageWidth - v.marginLeft - v.marginRight;
        // The sum must equal the text width exactly, so any rounding of the scaled widths has to
        // be absorbed within the columns. The list's preferences total 802 points, scaled to that
        // width.
        EXPECT_EQ(std::accumulate(t.gridWidths.begin(), t.gridWidths.end(), 0), textWidth) << c.kind;
        for (size_t k = 0; k < t.gridWidths.size(); ++k) {
            // Each cell carries the same width as its grid column, written as dxa.
            EXPECT_EQ(t.cellWidths[k], QStringLiteral("dxa:%1").arg(t.gridWidths[k])) << c.kind << k;
            // Each preferred width keeps its share of the first column's.
            if (c.preferred[k] > 0) {
                // Ratios may differ by at most 0.01. For example, the list's second column must be
                // 84 / 20 = 4.2 times the first.
                EXPECT_NEAR(double(t.gridWidths[k]) / t.gridWidths[0], double(c.preferred[k]) / c.preferred[0], 0.01)
                    << c.kind << k;
            }
        }
        // One header row, repeated on each page.
        EXPECT_EQ(t.headerRows, 1) << c.kind;
    }
}

TEST(WordExport, HiddenColumnKeepsItsPlaceWithEmptyCells)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    g->setColWidths(5, 0);
    const DocxView v = viewOf(WordExport::gridDocument(*g, QStringLiteral("Склад"), Today, WordExport::Widths::Grid));
    ASSERT_EQ(v.tables.size(), 1u);
    for (const QStringList &row : v.tables[0].rows) {
        ASSERT_EQ(row.size(), 14);
        // A zero-width column stays in the table as empty cells, so the columns after it keep
        // their indexes.
        EXPECT_TRUE(row[5].isEmpty());
    }
    EXPECT_EQ(v.tables[0].rows[1][6], QStringLiteral("0-10 кгс/см2"));
}

TEST(WordExport, ScheduleTakesLocationInstrumentAndMonthColumns)
{
    StringGrid g(27, 3);
    // Row 1 holds each column's own index, so the exported row shows which columns were taken.
    for (int c = 0; c < 27; ++c)
        g.setCells(c, 1, QStringLiteral("c%1").arg(c));
    g.setColWidths(13, 0); // the schedule hides the remark; the schedule table does not look
    const DocxView v = viewOf(WordExport::scheduleDocument(g, QStringLiteral("График поверки Средств Измерений на 2024 год."), Today));
    // A caption ending in a period still gets another period before the date.
    EXPECT_EQ(v.paragraphs[0], QStringLiteral("График поверки Средств Измерений на 2024 год..  15.03.2024"));
    ASSERT_EQ(v.tables.size(), 1u);
    const DocxTableView &t = v.tables[0];
    ASSERT_EQ(t.rows.size(), 3u);
    QStringList expected;
    // Columns 7 to 14 are dropped whatever their widths. That leaves 19 columns, the count of the
    // schedule's preferred widths above.
    for (int c : {0, 1, 2, 3, 4, 5, 6, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})
        expected.append(QStringLiteral("c%1").arg(c));
    EXPECT_EQ(t.rows[1], expected);
}

TEST(WordExport, EveryExportIsAFreshDocumentOpenedForTheUser)
{
    TempProgram p;
    TempDocumentsHere temp(p);
    auto g = instrumentList({QStringLiteral("Манометр")});
    ASSERT_TRUE(WordExport::ExportGridToWord(p.session, *g, QStringLiteral("Приборы КИП и А СКЛАД")));
    // The same caption on the same date: the second export must not replace the first.
    ASSERT_TRUE(WordExport::ExportGridToWord(p.session, *g, QStringLiteral("Приборы КИП и А СКЛАД")));
    const QStringList docs = temp.documents();
    ASSERT_EQ(docs.size(), 2);
    // The second file gets " (2)" before the extension.
    EXPECT_TRUE(docs[0].endsWith(QStringLiteral("/Приборы КИП и А СКЛАД 15.03.2024 (2).docx")));
    EXPECT_TRUE(docs[1].endsWith(QStringLiteral("/Приборы КИП и А СКЛАД 15.03.2024.docx")));
    // The plain name, written first, was opened first.
    EXPECT_EQ(p.launcher.started, QStringList({QStringLiteral("xdg-open ") + docs[1], QStringLiteral("xdg-open ") + docs[0]}));
    EXPECT_TRUE(p.prompts.log.isEmpty());
    // A caption that is no file name still gives a document.
    ASSERT_TRUE(WordExport::ExportGridToWord(p.session, *g, QStringLiteral("Цех 1/2: насосная")));
    // The slash and the colon each become an underscore.
    EXPECT_EQ(temp.documents().filter(QStringLiteral("/Цех 1_2_ насосная 15.03.2024.docx")).size(), 1);
}

TEST(WordExport, ReportsKeepTheirTabsOnTheDefaultPageWithTheFiguresAtOneStop)
{
    VerificationReport::Input input;
    input.orgName = QStringLiteral("ООО Ромашка");
    input.lists[0] = {QStringLiteral("Приборы КИП и А СКЛАД"), {1234, 5, 0, 17}};
    input.countObj = QStringLiteral("3");
    input.today = Today;
    StringGrid base(14, 6);
    base.setRowCells(1, {QString(), QStringLiteral("Манометр")});
    base.setRowCells(2, {QString(), QStringLiteral("Термопреобразователь сопротивления платиновый")});
    base.setRowCells(3, {QString(), QStringLiteral("манометр")});
    base.setRowCells(4, {QString(), QStringLiteral("Вольтметр")});
    const struct
    {
        const char *kind;
        QStringList lines;
        QString figureLine; // a line of the run of figures to look at
    } cases[] = {
        {"verification report", VerificationReport::lines(input), QStringLiteral("\tПоверка истекает")},
        {"statistics", Statistics::extendedAnalysis(base, {QStringLiteral("ООО"), QStringLiteral("ЛИК"), 3}, {}),
         QStringLiteral("манометр")},
    };
    // A default document gives the text width of a new page in points; multiplying by 20 gives
    // twentieths of a point.
    const Docx::Document newDocument;
    for (const auto &c : cases) {
        // Lines are joined with CR LF, and each must come back as one paragraph.
        const DocxView v = viewOf(WordExport::textDocument(c.lines.join(QStringLiteral("\r\n"))));
        ASSERT_TRUE(v.ok) << c.kind;
        // The page of a new document, as the text is typed there, in a font of the document's own:
        // the reader's default may be wider than the rules allow.
        EXPECT_EQ(v.fontName, QStringLiteral("Times New Roman")) << c.kind;
        // 22 half-points is 11 points.
        EXPECT_EQ(v.fontHalfPoints, 22) << c.kind;
        EXPECT_FALSE(v.landscape) << c.kind;
        const int lineWidth = v.pageWidth - v.marginLeft - v.marginRight;
        EXPECT_EQ(lineWidth, int(newDocument.textWidth() * 20)) << c.kind;
        // Every rule keeps to its line: its indent and its signs at the advance widths of Times New
        // Roman (1155 and 682 of 2048 to the em; its stand-ins have the same).
        int rules = 0;
        for (qsizetype i = 0; i < v.paragraphs.size(); ++i) {
            // A rule is an optional leading tab followed by a run of '=' or of '-' only.
            static const QRegularExpression rule(QStringLiteral("^(\\t?)(=+|-+)$"));
            const QRegularExpressionMatch m = rule.match(v.paragraphs[i]);
            if (!m.hasMatch())
                continue;
            ++rules;
            const double em = v.fontHalfPoints * 10.0; // twentieths of a point
            // At 11 points the em is 220 twentieths. A '=' then takes 1155 / 2048 × 220 ≈ 124 of
            // them and a '-' about 73, so 80 '=' signs need about 9926.
            const double sign = (m.captured(2).startsWith(QLatin1Char('=')) ? 1155 : 682) / 2048.0 * em;
            // Only a rule that starts with a tab is indented, and then by its line's first stop.
            const int indent = m.captured(1).isEmpty() || v.tabStops[size_t(i)].empty() ? 0 : v.tabStops[size_t(i)].front();
            EXPECT_LE(indent + m.captured(2).size() * sign, lineWidth) << c.kind << " line " << i;
        }
        // Each report must contain at least four rules, or the width check above proves little.
        EXPECT_GE(rules, 4) << c.kind;
        // Every line a paragraph, every TAB a tab of the word processor, none a blank.
        EXPECT_EQ(v.paragraphs, c.lines) << c.kind;
        EXPECT_EQ(v.textTabs, 0) << c.kind;
        ASSERT_EQ(v.tabStops.size(), size_t(c.lines.size())) << c.kind;
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            const std::vector<int> &stops = v.tabStops[size_t(i)];
            // A line has one stop for each tab it contains.
            EXPECT_EQ(qsizetype(stops.size()), c.lines[i].count(QLatin1Char('\t'))) << c.kind << i;
            for (const int at : stops)
                EXPECT_LT(at, v.pageWidth - v.marginLeft - v.marginRight) << c.kind << i;
        }
        // The figures of the run of lines around the chosen one stand at one stop.
        const qsizetype at = v.paragraphs.indexOf(QRegularExpression(QRegularExpression::escape(c.figureLine) + QStringLiteral(" *\t.*")));
        // At least 1, so the line before it exists.
        ASSERT_GE(at, 1) << c.kind;
        ASSERT_FALSE(v.tabStops[size_t(at)].empty()) << c.kind;
        for (qsizetype i : {at - 1, at + 1}) {
            ASSERT_FALSE(v.tabStops[size_t(i)].empty()) << c.kind;
            // The last stop, where the figures stand, is shared by the lines on either side.
            EXPECT_EQ(v.tabStops[size_t(i)].back(), v.tabStops[size_t(at)].back()) << c.kind << i;
        }
    }
}

TEST(WordExport, LauncherThatCannotStartIsReported)
{
    TempProgram p;
    TempDocumentsHere temp(p);
    // Only opening the document fails; writing it still succeeds.
    p.launcher.fails = true;
    // The document is written; only showing it failed, and the message says where it is.
    EXPECT_TRUE(WordExport::ExportTextToWord(p.session, QStringLiteral("x"), QStringLiteral("Отчет")));
    ASSERT_EQ(temp.documents().size(), 1);
    ASSERT_EQ(p.prompts.log.size(), 1);
    // The single message is an error that begins with a text, a CR and the written file's path.
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Документ записан в файл\r") + temp.documents()[0]));
}
