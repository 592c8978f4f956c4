#include "DocxDocument.h"
#include "ExportFixture.h"
#include "OfficeFiles.h"
#include "WordExport.h"

#include <gtest/gtest.h>

namespace {

const QDate Today(2024, 3, 15);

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
    EXPECT_EQ(v.marginTop, 400);
    EXPECT_EQ(v.marginLeft, 400);
    EXPECT_EQ(v.marginRight, 400);
    EXPECT_EQ(v.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(v.fontHalfPoints, 16);
    ASSERT_FALSE(v.paragraphs.isEmpty());
    EXPECT_EQ(v.paragraphs[0], QStringLiteral("Приборы КИП и А в РЕМОНТ.  15.03.2024"));
    ASSERT_EQ(v.tables.size(), 1u);
    const DocxTableView &t = v.tables[0];
    EXPECT_TRUE(t.insideLines && t.outsideLines);
    ASSERT_EQ(t.rows.size(), 4u); // header, two instruments, the empty last row
    EXPECT_EQ(t.rows[0].size(), 14);
    EXPECT_EQ(t.rows[0][13], QStringLiteral("Примечание"));
    EXPECT_EQ(t.rows[2][1], QStringLiteral("Термометр"));
    EXPECT_EQ(t.rows[3], QStringList(14, QString()));
}

TEST(WordExport, PreferredWidthsOfTheTwoTableKinds)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    auto dxa = [](int points) { return QStringLiteral("dxa:%1").arg(points * 20); };
    const QString autoW = QStringLiteral("auto");
    const struct
    {
        WordExport::Widths widths;
        std::vector<QString> expected;
    } cases[] = {
        {WordExport::Widths::Grid,
         {dxa(30), dxa(90), dxa(70), dxa(53), dxa(53), dxa(80), dxa(32), dxa(40), dxa(45), autoW, autoW, autoW, autoW, dxa(200)}},
        {WordExport::Widths::Objects,
         {dxa(80), dxa(80), dxa(70), dxa(53), dxa(53), dxa(80), dxa(32), dxa(40), dxa(45), autoW, autoW, autoW, autoW, dxa(160)}},
    };
    for (const auto &c : cases) {
        const DocxView v = viewOf(WordExport::gridDocument(*g, QStringLiteral("Котельная"), Today, c.widths));
        ASSERT_EQ(v.tables.size(), 1u);
        EXPECT_EQ(v.tables[0].cellWidths, c.expected);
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
        EXPECT_TRUE(row[5].isEmpty());
    }
    EXPECT_EQ(v.tables[0].rows[1][6], QStringLiteral("0-10 кгс/см2"));
}

TEST(WordExport, ScheduleTakesLocationInstrumentAndMonthColumns)
{
    StringGrid g(27, 3);
    for (int c = 0; c < 27; ++c)
        g.setCells(c, 1, QStringLiteral("c%1").arg(c));
    g.setColWidths(13, 0); // the schedule hides the remark; the schedule table does not look
    const DocxView v = viewOf(WordExport::scheduleDocument(g, QStringLiteral("График поверки Средств Измерений на 2024 год."), Today));
    EXPECT_EQ(v.paragraphs[0], QStringLiteral("График поверки Средств Измерений на 2024 год..  15.03.2024"));
    ASSERT_EQ(v.tables.size(), 1u);
    const DocxTableView &t = v.tables[0];
    ASSERT_EQ(t.rows.size(), 3u);
    QStringList expected;
    for (int c : {0, 1, 2, 3, 4, 5, 6, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26})
        expected.append(QStringLiteral("c%1").arg(c));
    EXPECT_EQ(t.rows[1], expected);
    std::vector<QString> widths;
    for (int w : {170, 81, 62, 51, 51, 72, 32, 24, 24, 24, 24, 24, 26, 26, 24, 24, 24, 24, 24})
        widths.push_back(QStringLiteral("dxa:%1").arg(w * 20));
    EXPECT_EQ(t.cellWidths, widths);
}

TEST(WordExport, EveryExportIsAFreshDocumentOpenedForTheUser)
{
    TempProgram p;
    TempDocumentsHere temp(p);
    auto g = instrumentList({QStringLiteral("Манометр")});
    ASSERT_TRUE(WordExport::ExportGridToWord(p.session, *g, QStringLiteral("Приборы КИП и А СКЛАД")));
    ASSERT_TRUE(WordExport::ExportGridToWord(p.session, *g, QStringLiteral("Приборы КИП и А СКЛАД")));
    const QStringList docs = temp.documents();
    ASSERT_EQ(docs.size(), 2);
    EXPECT_TRUE(docs[0].endsWith(QStringLiteral("/Приборы КИП и А СКЛАД 15.03.2024 (2).docx")));
    EXPECT_TRUE(docs[1].endsWith(QStringLiteral("/Приборы КИП и А СКЛАД 15.03.2024.docx")));
    EXPECT_EQ(p.launcher.started, QStringList({QStringLiteral("xdg-open ") + docs[1], QStringLiteral("xdg-open ") + docs[0]}));
    EXPECT_TRUE(p.prompts.log.isEmpty());
    // A caption that is no file name still gives a document.
    ASSERT_TRUE(WordExport::ExportGridToWord(p.session, *g, QStringLiteral("Цех 1/2: насосная")));
    EXPECT_EQ(temp.documents().filter(QStringLiteral("/Цех 1_2_ насосная 15.03.2024.docx")).size(), 1);
}

TEST(WordExport, ReportTextIsTypedWithItsLinesAndTabs)
{
    TempProgram p;
    TempDocumentsHere temp(p);
    const QString report = QStringLiteral("ОТЧЕТ\r\nСклад:\tгодных\t5\r\nРемонт:\tгодных\t0");
    ASSERT_TRUE(WordExport::ExportTextToWord(p.session, report, QStringLiteral("Отчет о поверке")));
    ASSERT_EQ(temp.documents().size(), 1);
    const DocxView v = readDocx(readBytes(temp.documents()[0]));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.paragraphs, QStringList({QStringLiteral("ОТЧЕТ"), QStringLiteral("Склад:\tгодных\t5"),
                                         QStringLiteral("Ремонт:\tгодных\t0")}));
    EXPECT_TRUE(v.tables.empty());
    EXPECT_FALSE(v.landscape);
    EXPECT_TRUE(v.fontName.isEmpty());
}

TEST(WordExport, LauncherThatCannotStartIsReported)
{
    TempProgram p;
    TempDocumentsHere temp(p);
    p.launcher.fails = true;
    // The document is written; only showing it failed, and the message says where it is.
    EXPECT_TRUE(WordExport::ExportTextToWord(p.session, QStringLiteral("x"), QStringLiteral("Отчет")));
    ASSERT_EQ(temp.documents().size(), 1);
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Документ записан в файл\r") + temp.documents()[0]));
}
