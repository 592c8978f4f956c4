/*
 * Tests the passport of one instrument. Passport::cells turns a base row, a number, the
 * organisation, the laboratory and a date into an ordered list of texts at (row, column) places
 * counted from 1. view and print write these into the template. view saves a fresh workbook in the
 * documents folder and opens it. print rewrites one copy beside the program with an A4 one-page
 * setup and hands it to libreoffice. Both do nothing for rows isInstrument rejects, and report a
 * missing template or a failing office program through the prompts that the fixture's fakes
 * record.
 */
#include "ExportFixture.h"
#include "OfficeFiles.h"
#include "Passport.h"
#include "XlsxBook.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One instrument as the base holds it, one entry per grid column. The tests show Манометр under
// ColName, ДМ-100 under ColModel and 12 under ColInter, with the first and last columns empty.
const QStringList Row = {QString(),         QStringLiteral("Манометр"), QStringLiteral("ДМ-100"), QStringLiteral("0012"),
                         QStringLiteral("И-7"), QStringLiteral("1234-05"), QStringLiteral("0-10 кгс/см2"),
                         QStringLiteral("0,2"), QStringLiteral("1,5"), QStringLiteral("2019"), QStringLiteral("12"),
                         QStringLiteral("01.02.2024"), QStringLiteral("01.02.2025"), QString()};

// The whole-base view of the passports tab: a section line, a table heading, a copied header
// row and one instrument.
std::unique_ptr<StringGrid> wholeBase()
{
    // The grid is 14 columns by 5 rows, and setCells takes the column first, then the row. Rows 0
    // to 2 hold only headings, row 3 the instrument and row 4 nothing.
    auto g = std::make_unique<StringGrid>(14, 5);
    g->setCells(ColName, 0, QStringLiteral("РАЗДЕЛ МЕТРОЛОГИИ"));
    g->setCells(ColName, 1, QStringLiteral("ПРИБОРЫ КИП и А  СКЛАД"));
    g->setCells(ColName, 2, QStringLiteral("Наименование СИ"));
    g->setCells(ColModel, 2, QStringLiteral("Тип и марка"));
    g->setRowCells(3, Row);
    return g;
}

struct PassportFixture : ::testing::Test
{
    TempProgram p;
    TempDocumentsHere temp{p};
    std::unique_ptr<StringGrid> g = wholeBase();
    void SetUp() override
    {
        // These names and the clock's moment are what view and print put in A4, D18 and G20.
        p.session.OrgName = QStringLiteral("ООО Теплосеть");
        p.session.LabName = QStringLiteral("Лаборатория КИП");
        p.clock.moment = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    }
};

} // namespace

TEST(Passport, CellsInTheirOrder)
{
    // The places count from 1, as fillFromTemplate does. The date 5 March 2024 comes out with day
    // and month padded to two digits between spaced dots, and the laboratory gets two leading
    // blanks.
    const auto cells = Passport::cells(Row, QStringLiteral("17"), QStringLiteral("Орг"), QStringLiteral("Лаб"), QDate(2024, 3, 5));
    const struct
    {
        int row, col;
        QString text;
    } expected[] = {
        {3, 1, QStringLiteral("Номер по государственному реестру СИ:    1234-05")},
        {4, 1, QStringLiteral("Орг")},
        {3, 6, QStringLiteral("ПАСПОРТ № 17")},
        {4, 6, QStringLiteral("Манометр")},
        {3, 20, QStringLiteral("2019")},
        {4, 20, QStringLiteral("12 мес.")},
        {6, 4, QStringLiteral("0012")},
        {6, 7, QStringLiteral("И-7")},
        {6, 10, QStringLiteral("ДМ-100")},
        {6, 13, QStringLiteral("0-10 кгс/см2")},
        {6, 16, QStringLiteral("0,2")},
        {6, 19, QStringLiteral("Класс 1,5")},
        {20, 7, QStringLiteral("05 . 03 . 2024 года")},
        {18, 4, QStringLiteral("  Лаб")},
    };
    ASSERT_EQ(cells.size(), std::size(expected));
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].row, expected[i].row) << i;
        EXPECT_EQ(cells[i].col, expected[i].col) << i;
        EXPECT_EQ(cells[i].text, expected[i].text) << i;
    }
    // Without a number its cell is not written; without an interval the unit still is.
    QStringList noInterval = Row;
    noInterval[ColInter].clear();
    const auto bare = Passport::cells(noInterval, QString(), QString(), QString(), QDate(2024, 3, 5));
    EXPECT_EQ(bare.size(), std::size(expected) - 1);
    EXPECT_TRUE(std::none_of(bare.begin(), bare.end(), [](const auto &c) { return c.row == 3 && c.col == 6; }));
    EXPECT_TRUE(std::any_of(bare.begin(), bare.end(), [](const auto &c) { return c.text == QStringLiteral(" мес."); }));
}

TEST(Passport, OnlyInstrumentRowsMakePassports)
{
    auto g = wholeBase();
    EXPECT_FALSE(Passport::isInstrument(*g, 0)); // section
    EXPECT_FALSE(Passport::isInstrument(*g, 1)); // table heading
    EXPECT_FALSE(Passport::isInstrument(*g, 2)); // copied header row
    EXPECT_TRUE(Passport::isInstrument(*g, 3));
    EXPECT_FALSE(Passport::isInstrument(*g, 4)); // empty
    EXPECT_FALSE(Passport::isInstrument(*g, 5)); // beyond the grid
}

TEST_F(PassportFixture, ShippedTemplateHasItsPlacesAtTheTopLeftOfItsAreas)
{
    // The template is read from the path the session names. Its F3 holds its own ПАСПОРТ text,
    // which a typed number replaces.
    const XlsxView v = readXlsx(readBytes(Passport::templatePath(p.session)));
    ASSERT_TRUE(v.ok);
    ASSERT_FALSE(v.sheets.empty());
    const XlsxSheetView &s = v.sheets[0];
    EXPECT_TRUE(s.landscape);
    EXPECT_EQ(s.text("F3"), QStringLiteral("ПАСПОРТ"));
    // A place inside a merged area (not its top left cell) would never show what is written.
    const auto inside = [&](int row, int col) {
        for (const QString &m : s.merges) {
            const QString first = m.section(QLatin1Char(':'), 0, 0), last = m.section(QLatin1Char(':'), 1, 1);
            // rc turns a reference such as D6 or AA3 into (row, column) counted from 1, reading
            // capital letters as base 26 with no zero: AA is 1·26 + 1 = 27.
            auto rc = [](const QString &ref) {
                int c = 0, i = 0;
                for (; i < ref.size() && ref[i].isLetter(); ++i)
                    c = c * 26 + (ref[i].unicode() - 'A' + 1);
                return std::pair{ref.mid(i).toInt(), c};
            };
            const auto [r1, c1] = rc(first);
            const auto [r2, c2] = rc(last);
            // A place counts as hidden only inside an area and away from its top left; every place
            // cells gives must pass.
            if (row >= r1 && row <= r2 && col >= c1 && col <= c2 && !(row == r1 && col == c1))
                return true;
        }
        return false;
    };
    for (const auto &c : Passport::cells(Row, QStringLiteral("1"), QString(), QString(), QDate(2024, 1, 1)))
        EXPECT_FALSE(inside(c.row, c.col)) << c.row << "," << c.col;
}

TEST_F(PassportFixture, ViewFillsAFreshWorkbookAndOpensIt)
{
    // Row 3 holds the instrument. The file is named after its ColName text and opened with
    // xdg-open.
    Passport::view(p.session, *g, 3, QStringLiteral("17"));
    ASSERT_EQ(temp.documents().size(), 1);
    const QString doc = temp.documents()[0];
    EXPECT_TRUE(doc.endsWith(QStringLiteral("/Паспорт СИ Манометр.xlsx")));
    EXPECT_EQ(p.launcher.started, QStringList{QStringLiteral("xdg-open ") + doc});
    const XlsxView v = readXlsx(readBytes(doc));
    ASSERT_TRUE(v.ok);
    const XlsxSheetView &s = v.sheets[0];
    EXPECT_EQ(s.text("A3"), QStringLiteral("Номер по государственному реестру СИ:    1234-05"));
    EXPECT_EQ(s.text("A4"), QStringLiteral("ООО Теплосеть"));
    EXPECT_EQ(s.text("F3"), QStringLiteral("ПАСПОРТ № 17"));
    EXPECT_EQ(s.text("F4"), QStringLiteral("Манометр"));
    EXPECT_EQ(s.text("T3"), QStringLiteral("2019"));
    EXPECT_EQ(s.text("T4"), QStringLiteral("12 мес."));
    EXPECT_EQ(s.text("D6"), QStringLiteral("0012"));
    EXPECT_EQ(s.text("S6"), QStringLiteral("Класс 1,5"));
    EXPECT_EQ(s.text("G20"), QStringLiteral("05 . 03 . 2024 года"));
    EXPECT_EQ(s.text("D18"), QStringLiteral("  Лаборатория КИП"));
    // The template stays as shipped.
    EXPECT_EQ(readXlsx(readBytes(Passport::templatePath(p.session))).sheets[0].text("F3"), QStringLiteral("ПАСПОРТ"));
    EXPECT_FALSE(QFileInfo::exists(Passport::printCopyPath(p.session)));
}

TEST_F(PassportFixture, SmallTemplateKeepsItsTextWhereNoNumberWasTyped)
{
    Xlsx::Book book;
    Xlsx::Sheet &s = book.addSheet(QStringLiteral("Паспорт"));
    s.setCell(2, 5, QStringLiteral("ПАСПОРТ СИ"));
    s.setCell(0, 0, QStringLiteral("форма 1"));
    QByteArray bytes;
    ASSERT_EQ(book.build(&bytes), std::nullopt);
    // This small template replaces the shipped one at the session's path, so view reads it; it has
    // only F3 and A1.
    writeBytes(Passport::templatePath(p.session), bytes);

    // With an empty number, the F3 place is not written and the template's ПАСПОРТ СИ stays. F4 is
    // still filled, and A1, which no place touches, is kept.
    Passport::view(p.session, *g, 3, QString());
    ASSERT_EQ(temp.documents().size(), 1);
    const XlsxSheetView v = readXlsx(readBytes(temp.documents()[0])).sheets[0];
    EXPECT_EQ(v.text("F3"), QStringLiteral("ПАСПОРТ СИ"));
    EXPECT_EQ(v.text("A1"), QStringLiteral("форма 1"));
    EXPECT_EQ(v.text("F4"), QStringLiteral("Манометр"));
}

TEST_F(PassportFixture, RowsThatAreNoInstrumentDoNothing)
{
    // Rows 0, 1 and 2 are headings and row 4 is empty. For each of them, view and print return
    // without prompting, launching or writing a file.
    for (int row : {0, 1, 2, 4}) {
        Passport::view(p.session, *g, row, QStringLiteral("1"));
        Passport::print(p.session, *g, row, QStringLiteral("1"));
    }
    EXPECT_TRUE(p.prompts.log.isEmpty());
    EXPECT_TRUE(p.launcher.started.isEmpty());
    EXPECT_TRUE(temp.documents().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Passport::printCopyPath(p.session)));
}

TEST_F(PassportFixture, PrintReplacesTheCopyBesideTheProgramAndPrintsIt)
{
    const QString copy = Passport::printCopyPath(p.session);
    EXPECT_EQ(copy, p.path(QStringLiteral("PassPrint.xlsx")));
    // Each print overwrites the same copy, so after the second call it holds the second number and
    // the changed name. libreoffice is started once per call, and nothing goes to the documents
    // folder.
    Passport::print(p.session, *g, 3, QStringLiteral("1"));
    g->setCells(ColName, 3, QStringLiteral("Вакуумметр"));
    Passport::print(p.session, *g, 3, QStringLiteral("2"));
    const XlsxSheetView s = readXlsx(readBytes(copy)).sheets[0];
    EXPECT_EQ(s.text("F3"), QStringLiteral("ПАСПОРТ № 2"));
    EXPECT_EQ(s.text("F4"), QStringLiteral("Вакуумметр"));
    // The passport goes to the printer on one A4 page across.
    EXPECT_TRUE(s.landscape);
    EXPECT_EQ(s.paperSize, 9);
    EXPECT_TRUE(s.fitToPage);
    EXPECT_EQ(s.fitToWidth, 1);
    // Height 1 here, unlike the 0 a Book can ask for, so the passport is held to one page down as
    // well as across.
    EXPECT_EQ(s.fitToHeight, 1);
    const QString printing = QStringLiteral("libreoffice --headless -p ") + copy;
    EXPECT_EQ(p.launcher.started, QStringList({printing, printing}));
    EXPECT_TRUE(p.prompts.log.isEmpty());
    EXPECT_TRUE(temp.documents().isEmpty());
}

TEST_F(PassportFixture, MissingTemplateIsReportedAndNothingPrints)
{
    // With the template gone, both calls log the error, the older copy is not overwritten and
    // nothing is launched.
    QFile::remove(Passport::templatePath(p.session));
    writeBytes(Passport::printCopyPath(p.session), "older passport");
    Passport::print(p.session, *g, 3, QString());
    Passport::view(p.session, *g, 3, QString());
    ASSERT_EQ(p.prompts.log.size(), 2);
    for (const QString &line : p.prompts.log)
        EXPECT_TRUE(line.startsWith(QStringLiteral("error: Не удалось открыть шаблон паспорта"))) << line.toStdString();
    EXPECT_EQ(readBytes(Passport::printCopyPath(p.session)), QByteArray("older passport"));
    EXPECT_TRUE(p.launcher.started.isEmpty());
}

TEST_F(PassportFixture, OfficeProgramThatFailsIsReportedWithTheFile)
{
    // The expected messages show the copy's path with native separators and use \r between their
    // lines.
    const QString copy = QDir::toNativeSeparators(Passport::printCopyPath(p.session));
    struct Case {
        bool missing;
        int exitCode;
        QString message;
        bool printer = true;
    };
    const Case cases[] = {
        {true, 0, QStringLiteral("error: Паспорт не напечатан: не найдена программа libreoffice (офисный пакет LibreOffice), "
                                 "которая печатает файл\r") + copy},
        {false, 1, QStringLiteral("error: Паспорт не напечатан: программа libreoffice не смогла отправить на принтер файл\r")
                       + copy + QStringLiteral("\r(код завершения 1)")},
        {false, -1, QStringLiteral("error: Паспорт не напечатан: программа libreoffice не смогла отправить на принтер файл\r")
                        + copy + QStringLiteral("\r(программа аварийно завершилась)")},
        // The office program ends with success when it has no printer: it is not asked then.
        {false, 0, QStringLiteral("error: Паспорт не напечатан: в системе не установлен ни один принтер.\r"
                                  "Установите принтер и повторите печать. Файл для печати:\r") + copy, false},
    };
    for (const Case &c : cases) {
        p.prompts.log.clear();
        p.launcher.started.clear();
        // fails makes the launcher report the program as not found, and answer sets the result it
        // gives back. The messages show exit code 1 reported with its number and -1 as a crash.
        // setUp false leaves the system with no printer.
        p.launcher.fails = c.missing;
        p.launcher.answer = {true, c.exitCode};
        p.printers.setUp = c.printer;
        Passport::print(p.session, *g, 3, QString());
        EXPECT_EQ(p.prompts.log, QStringList{c.message});
        // A command is recorded only when a printer is set up and the program is found.
        EXPECT_EQ(p.launcher.started.size(), c.printer && !c.missing ? 1 : 0);
        // The passport itself was written before it went to the printer.
        EXPECT_EQ(readXlsx(readBytes(Passport::printCopyPath(p.session))).sheets[0].text("F4"), QStringLiteral("Манометр"));
    }
}

// A type cell holding control characters (planted in a table of the base) leaves them out of the
// passport: the sheet reads whole in a reader that keeps to XML 1.0, up to its last cell.
TEST_F(PassportFixture, ControlCharactersOfACellAreLeftOut)
{
    // \x1b in the name and \x01 in the model are dropped, while \x7f, which XML 1.0 allows, stays
    // in J6. G20, one of the last places, shows the sheet read to its end.
    g->setCells(ColName, 3, QStringLiteral("Мано\x1bметр"));
    g->setCells(ColModel, 3, QStringLiteral("ДМ\x01-100\x7f"));
    Passport::print(p.session, *g, 3, QStringLiteral("17"));
    const QByteArray bytes = readBytes(Passport::printCopyPath(p.session));
    EXPECT_EQ(strictXmlFault(bytes), QString());
    const XlsxSheetView s = readXlsx(bytes).sheets[0];
    EXPECT_EQ(s.text("F4"), QStringLiteral("Манометр"));
    EXPECT_EQ(s.text("J6"), QStringLiteral("ДМ-100\x7f"));
    EXPECT_EQ(s.text("G20"), QStringLiteral("05 . 03 . 2024 года"));
}
