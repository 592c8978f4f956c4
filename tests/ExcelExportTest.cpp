/*
 * Tests the spreadsheet export at three levels: cell addressing, how a grid is split into sheets
 * and books, and the full export command run against a TempProgram whose prompts, drives and
 * launcher are scripted. Command tests first queue the folder the dialog should answer in
 * p.prompts.folders and then call exportToChosenFolder. They read the written .xlsx back with
 * readXlsx and check the prompt log and the launcher's started list. The buildBook tests skip the
 * dialogs and build the workbook bytes in memory. ExcelFixture makes the target folder and lists
 * two drive roots in SetUp, so the refusal cases have roots to match.
 */
#include "ExcelExport.h"
#include "ExportFixture.h"
#include "OfficeFiles.h"
#include "XlsxBook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Serves as table name, sheet name and file base name in exportWarehouse, so warehouseFile and the
// sheet-name checks all agree on one text.
const QString Warehouse = QStringLiteral("Приборы КИП и А СКЛАД");

// Turns a layout's nominal column width into the value the reader finds in the file; for example,
// 36 is expected as 36.7109375.
double storedWidth(double width)
{
    return width + 0.7109375; // the writer's padding of the default font
}

struct ExcelFixture : ::testing::Test
{
    // The scripted program: its prompts answer from queues and log what they showed, and its
    // launcher records commands instead of running them.
    TempProgram p;
    // Lists what the export left in the program's documents folder, where a workbook lands when it
    // is shown unsaved.
    TempDocumentsHere temp{p};
    QString folder = p.path(QStringLiteral("Выгрузка"));

    void SetUp() override
    {
        // The target must exist before the dialog answers with it;
        // FailedSaveIsReportedAndNothingOpens relies on a path that was never made.
        QDir().mkpath(folder);
        // Both entries count as drive roots: picking "/" or the usb folder, with or without a
        // trailing slash, is refused.
        p.drives.list = {QStringLiteral("/"), p.path(QStringLiteral("usb"))};
    }
    void exportWarehouse(const StringGrid &g)
    {
        // The prompt is the fixed request followed by the table name, so the log entry reads
        // "folder: " plus this whole text.
        ExcelExport::exportToChosenFolder(p.session, g, QStringLiteral("Выберите директорию для сохранения таблицы: - ") + Warehouse,
                                          Warehouse, Warehouse, ExcelExport::Layout::List);
    }
    QString warehouseFile() const { return folder + QLatin1Char('/') + Warehouse + QStringLiteral(".xlsx"); }
};

} // namespace

// Letters come from the 1-based column in base 26 with no zero digit: 26 is Z, 27 wraps to AA, 52
// is AZ, 53 is BA, and 702 (26 + 26·26) is ZZ. The row follows in decimal.
TEST(ExcelCellRef, AddressesOfRowAndColumn)
{
    const struct
    {
        int row, col;
        const char *ref;
    } cases[] = {{1, 1, "A1"},   {12, 14, "N12"}, {3, 26, "Z3"},   {3, 27, "AA3"},
                 {3, 52, "AZ3"}, {3, 53, "BA3"},  {2, 256, "IV2"}, {2, 702, "ZZ2"}};
    // Streaming row and column names the failing case, because the loop shares one test body.
    for (const auto &c : cases)
        EXPECT_EQ(ExcelExport::ExcelCellRef(c.row, c.col), QString::fromLatin1(c.ref)) << c.row << "," << c.col;
}

// The expected shapes cap a sheet at 256 columns and 65536 rows. One row past the row cap (65537)
// raises one count to 2. Going past both caps, with 257 columns and 131072 rows, raises both
// counts to 2.
TEST(ExcelExport, GridIsCutIntoSheetsAndBooksByTheLimits)
{
    const struct
    {
        int cols, rows;
        ExcelExport::Shape shape;
    } cases[] = {
        {14, 4, {1, 1, 14, 4}},
        {27, 65536, {1, 1, 27, 65536}},
        {256, 65537, {1, 2, 256, 65536}},
        {257, 131072, {2, 2, 256, 65536}},
    };
    // Each field is checked on its own, so a failure names the field that differs.
    for (const auto &c : cases) {
        const ExcelExport::Shape s = ExcelExport::shapeOf(c.cols, c.rows);
        EXPECT_EQ(s.sheetsPerBook, c.shape.sheetsPerBook);
        EXPECT_EQ(s.books, c.shape.books);
        EXPECT_EQ(s.cols, c.shape.cols);
        EXPECT_EQ(s.rows, c.shape.rows);
    }
}

TEST_F(ExcelFixture, ListIsSavedUnderTheTableNameAndOpened)
{
    // Two instruments plus the header and the empty last row give a 4-row grid, which is why the
    // data block ends at row 4.
    auto g = instrumentList({QStringLiteral("Манометр"), QStringLiteral("Термометр")});
    p.prompts.folders.push_back(folder);
    exportWarehouse(*g);

    // A new file brings exactly one prompt, the folder dialog, and no overwrite question.
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("folder: Выберите директорию для сохранения таблицы: - ") + Warehouse});
    // The dialog opens at the user's home folder, not at the top of the file system.
    EXPECT_EQ(p.prompts.folderStart, p.drives.homeFolder);
    // The workbook must be on disk before it is opened; the launcher line is "xdg-open" followed
    // by the full path.
    ASSERT_TRUE(QFileInfo::exists(warehouseFile()));
    EXPECT_EQ(p.launcher.started, QStringList{QStringLiteral("xdg-open ") + warehouseFile()});

    const XlsxView v = readXlsx(readBytes(warehouseFile()));
    ASSERT_TRUE(v.ok);
    ASSERT_EQ(v.sheets.size(), 1u);
    const XlsxSheetView &s = v.sheets[0];
    EXPECT_EQ(s.name, Warehouse);
    EXPECT_TRUE(s.landscape);
    // Header in row 1, the data block A1..N4, the empty last row included.
    EXPECT_EQ(s.text("A1"), QStringLiteral("№"));
    EXPECT_EQ(s.text("N1"), QStringLiteral("Примечание"));
    EXPECT_EQ(s.text("B2"), QStringLiteral("Манометр"));
    EXPECT_EQ(s.text("D3"), QStringLiteral("002")); // text, leading zeros kept
    EXPECT_EQ(s.text("M3"), QStringLiteral("01.02.2025"));
    // N4 is the last cell of the empty last row and still gets a bordered style. A5 (below the
    // grid) and O1 (past column 14) carry none, so styling covers exactly the grid.
    EXPECT_TRUE(s.cellStyles.contains(QStringLiteral("N4")));
    EXPECT_TRUE(v.style(s, QStringLiteral("N4")).border);
    EXPECT_FALSE(s.cellStyles.contains(QStringLiteral("A5")));
    EXPECT_FALSE(s.cellStyles.contains(QStringLiteral("O1")));

    const XlsxStyleView head = v.style(s, QStringLiteral("A1"));
    EXPECT_EQ(head.fontName, QStringLiteral("Times New Roman"));
    EXPECT_EQ(head.fontSize, 18);
    EXPECT_TRUE(head.bold);
    EXPECT_EQ(head.hAlign, QStringLiteral("center"));
    EXPECT_EQ(head.vAlign, QStringLiteral("center"));
    // Column A of the list layout is a text cell with a border but no wrap and no horizontal
    // alignment, unlike the centred, wrapping column B.
    const XlsxStyleView number = v.style(s, QStringLiteral("A2"));
    EXPECT_FALSE(number.bold);
    EXPECT_FALSE(number.wrap); // the list layout wraps from column B on
    EXPECT_TRUE(number.textFormat && number.border);
    EXPECT_TRUE(number.hAlign.isEmpty());
    const XlsxStyleView name = v.style(s, QStringLiteral("B2"));
    EXPECT_TRUE(name.wrap);
    EXPECT_EQ(name.hAlign, QStringLiteral("center"));
    // Printed on A4 across, one page wide and as many down as needed, the header on every page.
    EXPECT_EQ(s.paperSize, 9);
    EXPECT_TRUE(s.fitToPage);
    EXPECT_EQ(s.fitToWidth, 1);
    EXPECT_EQ(s.fitToHeight, 0);
    // Row 1 repeats on every printed page; the sheet name is quoted because it contains spaces.
    EXPECT_EQ(s.printTitles, QStringLiteral("'") + Warehouse + QStringLiteral("'!$1:$1"));
}

TEST_F(ExcelFixture, RowsFitTheirWrappedText)
{
    // Long enough to wrap over at least three lines in its column, so its row must grow.
    const QString longName = QStringLiteral("Манометр избыточного давления показывающий сигнализирующий взрывозащищённый");
    auto list = instrumentList({QStringLiteral("Манометр"), longName});
    // A 27-column grid is handled as a schedule. The 15-column grid has no layout, as the
    // baseLayout test shows.
    StringGrid schedule(27, 3);
    schedule.setRowCells(1, {QStringLiteral("Котельная"), longName});
    StringGrid other(15, 3);
    other.setRowCells(1, {longName});
    // The height of one 18-point line; every row height in the laid-out sheets must be a whole
    // multiple of it.
    const double line = Xlsx::lineHeight(18);
    const struct
    {
        ExcelExport::Layout layout;
        const StringGrid *grid;
        // In the list the long name sits in grid row 2, which is sheet row 3. In the schedule it
        // sits in grid row 1, which is sheet row 2.
        int longRow; // from 1
    } cases[] = {
        {ExcelExport::Layout::List, list.get(), 3},
        {ExcelExport::Layout::Objects, list.get(), 3},
        {ExcelExport::Layout::Schedule, &schedule, 2},
    };
    for (const auto &c : cases) {
        Xlsx::Book book;
        // buildBook and build return nullopt on success and an error otherwise, so any message
        // fails the case.
        ASSERT_EQ(ExcelExport::buildBook(*c.grid, QStringLiteral("Лист"), c.layout, &book), std::nullopt);
        QByteArray bytes;
        ASSERT_EQ(book.build(&bytes), std::nullopt);
        const XlsxSheetView s = readXlsx(bytes).sheets.at(0);
        // Every row of the grid has a height of whole 18-point lines; the long name takes
        // several, the empty last row one.
        EXPECT_EQ(s.rowHeights.size(), c.grid->RowCount()) << int(c.layout);
        for (const double h : s.rowHeights)
            EXPECT_DOUBLE_EQ(h / line, std::round(h / line)) << int(c.layout);
        EXPECT_GE(s.rowHeights.value(c.longRow), 3 * line) << int(c.layout);
        // Sheet row RowCount is the empty last row, which takes exactly one line.
        EXPECT_DOUBLE_EQ(s.rowHeights.value(c.grid->RowCount()), line) << int(c.layout);
        EXPECT_EQ(s.paperSize, 9);
    }
    // Without a layout the rows keep the spreadsheet's own height.
    Xlsx::Book book;
    // Layout::None is the path that sets no row heights, leaving the reader with an empty map.
    ASSERT_EQ(ExcelExport::buildBook(other, QStringLiteral("Лист"), ExcelExport::Layout::None, &book), std::nullopt);
    QByteArray bytes;
    ASSERT_EQ(book.build(&bytes), std::nullopt);
    EXPECT_TRUE(readXlsx(bytes).sheets.at(0).rowHeights.isEmpty());
}

TEST_F(ExcelFixture, ColumnWidthsAndWrappingByLayout)
{
    auto list = instrumentList({QStringLiteral("Манометр")});
    StringGrid schedule(27, 3);
    // Column index 26 is the 27th and last column, so the schedule grid's widest column holds
    // text.
    schedule.setCells(26, 1, QStringLiteral("X"));
    const struct
    {
        ExcelExport::Layout layout;
        const StringGrid *grid;
        std::map<int, double> widths; // column from 1
        bool wrapsA;
    } cases[] = {
        {ExcelExport::Layout::List, list.get(), {{1, 7}, {2, 36}, {4, 36}, {5, 20}, {6, 18}, {7, 30}, {8, 14}, {9, 10}, {14, 30}}, false},
        {ExcelExport::Layout::Objects, list.get(), {{1, 30}, {2, 36}, {4, 36}, {5, 20}, {13, 18}, {14, 30}}, true},
        {ExcelExport::Layout::Schedule, &schedule, {{1, 36}, {4, 36}, {5, 20}, {14, 30}, {15, 17}, {16, 8}, {27, 8}}, true},
    };
    for (const auto &c : cases) {
        Xlsx::Book book;
        ASSERT_EQ(ExcelExport::buildBook(*c.grid, QStringLiteral("Лист"), c.layout, &book), std::nullopt);
        QByteArray bytes;
        ASSERT_EQ(book.build(&bytes), std::nullopt);
        const XlsxView v = readXlsx(bytes);
        ASSERT_TRUE(v.ok);
        const XlsxSheetView &s = v.sheets[0];
        for (const auto &[col, width] : c.widths)
            EXPECT_DOUBLE_EQ(s.columnWidths.value(col), storedWidth(width)) << int(c.layout) << " column " << col;
        // The first column past the grid (28 for the schedule, 15 for the list) gets no width
        // entry at all.
        EXPECT_FALSE(s.columnWidths.contains(c.layout == ExcelExport::Layout::Schedule ? 28 : 15));
        // Only the list layout leaves column A unwrapped; the objects and schedule layouts wrap
        // it.
        EXPECT_EQ(v.style(s, QStringLiteral("A2")).wrap, c.wrapsA) << int(c.layout);
    }
}

// The layout is chosen from the column count alone: 14 gives Objects, 27 gives Schedule, and
// anything else gives None.
TEST_F(ExcelFixture, TheWholeBaseLayoutFollowsTheGridsMode)
{
    StringGrid list(14, 2), schedule(27, 2), other(15, 2);
    EXPECT_EQ(ExcelExport::baseLayout(list), ExcelExport::Layout::Objects);
    EXPECT_EQ(ExcelExport::baseLayout(schedule), ExcelExport::Layout::Schedule);
    EXPECT_EQ(ExcelExport::baseLayout(other), ExcelExport::Layout::None);
}

TEST_F(ExcelFixture, ProgressCountsTheRowsOnceTheFolderIsChosen)
{
    auto g = instrumentList({QStringLiteral("Манометр"), QStringLiteral("Термометр"), QStringLiteral("Барометр")});
    std::vector<std::pair<int, int>> calls;
    QStringList asked; // the prompts already seen at the first report
    // The first report snapshots the prompt log, proving the dialog came before any progress.
    // Returning true lets the export go on.
    const auto progress = [&](int done, int total) {
        if (calls.empty())
            asked = p.prompts.log;
        calls.emplace_back(done, total);
        return true;
    };
    const auto run = [&] {
        ExcelExport::exportToChosenFolder(p.session, *g, QStringLiteral("Папка"), Warehouse, Warehouse,
                                          ExcelExport::Layout::List, progress);
    };
    // No folder is queued, so the dialog is cancelled and no progress is reported.
    run(); // cancelled
    EXPECT_TRUE(calls.empty());

    p.prompts.folders.push_back(folder);
    run();
    ASSERT_TRUE(QFileInfo::exists(warehouseFile()));
    // The cancelled run's prompt and the second run's prompt are both logged before the first
    // report.
    EXPECT_EQ(asked, QStringList({QStringLiteral("folder: Папка"), QStringLiteral("folder: Папка")}));
    // 0, each of the five rows, the building of the workbook (busy, as long as it takes, on another
    // thread), then the written workbook.
    const int total = g->RowCount() + 1;
    const auto building = std::find(calls.begin(), calls.end(), std::make_pair(Busy, total));
    // The first Busy report must come right after the six row reports, at index 6.
    ASSERT_EQ(building - calls.begin(), total);
    // Busy may repeat any number of times, so all such reports are removed before the remaining
    // seven are checked as (i, 6).
    calls.erase(std::remove(calls.begin(), calls.end(), std::make_pair(Busy, total)), calls.end());
    ASSERT_EQ(calls.size(), size_t(total) + 1);
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], std::make_pair(int(i), total));
}

TEST_F(ExcelFixture, CancelledOrDriveRootFolderExportsNothing)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    // The refusal text uses "\r" as its line break, exactly as the message prompt logs it.
    const QString refused = QStringLiteral("message: Нужно выбрать директорию.\rПовторите попытку.");
    const struct
    {
        QString picked;
        QStringList log;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("/"), {refused}},
        {p.path(QStringLiteral("usb")), {refused}},
        {p.path(QStringLiteral("usb/")), {refused}},
    };
    for (const auto &c : cases) {
        p.prompts.log.clear();
        if (!c.picked.isEmpty())
            p.prompts.folders.push_back(c.picked);
        exportWarehouse(*g);
        // mid(1) drops the folder prompt, which every case shows first.
        EXPECT_EQ(p.prompts.log.mid(1), c.log) << c.picked.toStdString();
        EXPECT_TRUE(p.launcher.started.isEmpty());
    }
    // Neither cancelling nor refusing leaves a workbook in the temporary documents either.
    EXPECT_TRUE(temp.documents().isEmpty());
}

// Any folder below a drive's root takes the export, also one reached through a link of the
// user's own: the folder dialog may answer with the link's path.
TEST_F(ExcelFixture, FolderBelowARootExportsAlsoThroughTheUsersOwnLink)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    // A folder below the usb root is not a root itself, so it is accepted.
    const QString below = p.path(QStringLiteral("usb/Отчеты"));
    QDir().mkpath(below);
    const QString link = p.path(QStringLiteral("exports"));
    // The link points at the fixture's export folder, so a pick of the link path must write the
    // same file as warehouseFile.
    ASSERT_TRUE(QFile::link(folder, link));
    const struct
    {
        QString picked, written;
    } cases[] = {
        {below, below + QLatin1Char('/') + Warehouse + QStringLiteral(".xlsx")},
        {link, warehouseFile()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked.toStdString());
        p.prompts.log.clear();
        p.launcher.started.clear();
        p.prompts.folders.push_back(c.picked);
        exportWarehouse(*g);
        // Exactly one prompt means neither pick was taken for a drive root.
        EXPECT_EQ(p.prompts.log.size(), 1) << p.prompts.log.join('\n').toStdString();
        ASSERT_TRUE(QFileInfo(c.written).isFile());
        EXPECT_TRUE(readXlsx(readBytes(c.written)).ok);
        ASSERT_EQ(p.launcher.started.size(), 1);
    }
}

TEST_F(ExcelFixture, TableNameThatIsNoFileNameIsRefused)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    // Each name contains a path separator, is a parent-folder reference or contains a colon; each
    // is refused before any file is written.
    for (const QString &name : {QStringLiteral("Цех 1/2"), QStringLiteral(".."), QStringLiteral("Котёл: 3")}) {
        p.prompts.log.clear();
        p.prompts.folders.push_back(folder);
        ExcelExport::exportToChosenFolder(p.session, *g, QStringLiteral("prompt"), name, QStringLiteral("Лист"),
                                          ExcelExport::Layout::List);
        ASSERT_EQ(p.prompts.log.size(), 2) << name.toStdString();
        EXPECT_TRUE(p.prompts.log[1].startsWith(QStringLiteral("message: Таблицу нельзя сохранить под именем")));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    // Also checks the program folder, so a name such as ".." cannot have put the workbook one
    // level up.
    EXPECT_TRUE(QDir(p.path(QString())).entryList({QStringLiteral("*.xlsx")}, QDir::Files).isEmpty());
    EXPECT_TRUE(p.launcher.started.isEmpty());
}

TEST_F(ExcelFixture, ExistingWorkbookIsReplacedOnlyWhenTheUserAgrees)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    writeBytes(warehouseFile(), "old");

    p.prompts.folders.push_back(folder);
    // The second prompt, the overwrite question, is answered No.
    p.prompts.answers.push_back(Prompts::No);
    exportWarehouse(*g);
    EXPECT_EQ(readBytes(warehouseFile()), QByteArray("old"));
    ASSERT_EQ(p.prompts.log.size(), 2);
    EXPECT_TRUE(p.prompts.log[1].startsWith(QStringLiteral("ask: Вопрос программы? | Файл ")));
    // Declined: the workbook is shown all the same, unsaved in the temporary folder.
    ASSERT_EQ(temp.documents().size(), 1);
    EXPECT_EQ(p.launcher.started, QStringList{QStringLiteral("xdg-open ") + temp.documents()[0]});
    EXPECT_EQ(readXlsx(readBytes(temp.documents()[0])).sheets[0].text("B2"), QStringLiteral("Манометр"));

    p.launcher.started.clear();
    p.prompts.folders.push_back(folder);
    // With Yes the existing file is replaced and opened in place.
    p.prompts.answers.push_back(Prompts::Yes);
    exportWarehouse(*g);
    EXPECT_EQ(readXlsx(readBytes(warehouseFile())).sheets[0].text("B2"), QStringLiteral("Манометр"));
    EXPECT_EQ(p.launcher.started, QStringList{QStringLiteral("xdg-open ") + warehouseFile()});
}

TEST_F(ExcelFixture, FailedSaveIsReportedAndNothingOpens)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    // A folder that went away between the pick and the save.
    p.prompts.folders.push_back(p.path(QStringLiteral("нет такой")));
    exportWarehouse(*g);
    ASSERT_EQ(p.prompts.log.size(), 2);
    EXPECT_TRUE(p.prompts.log[1].startsWith(QStringLiteral("error: ")));
    EXPECT_TRUE(p.launcher.started.isEmpty());
}

TEST_F(ExcelFixture, SheetNameTheSpreadsheetRefusesEndsTheExport)
{
    auto g = instrumentList({QStringLiteral("Манометр")});
    // This name is longer than the spreadsheet accepts for a sheet. The export stops with an error
    // before writing anything, even though the file name itself is acceptable.
    const QString longName = QStringLiteral("Котельная участка водоподготовки №2"); // 35 characters
    p.prompts.folders.push_back(folder);
    ExcelExport::exportToChosenFolder(p.session, *g, QStringLiteral("prompt"), longName, longName, ExcelExport::Layout::List);
    ASSERT_EQ(p.prompts.log.size(), 2);
    EXPECT_TRUE(p.prompts.log[1].startsWith(QStringLiteral("error: Имя листа")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(p.launcher.started.isEmpty());
}

TEST_F(ExcelFixture, RowsBeyondOneWorkbookGoOnFurtherSheets)
{
    // One column and 65538 rows: one row more than the first sheet's cap of 65536, plus the empty
    // last row.
    StringGrid g(1, 65538);
    // Grid row 65535 is the 65536th row, the last one the first sheet holds.
    g.setCells(0, 65535, QStringLiteral("последняя первого"));
    // Grid row 65536 is the first one moved on, into A1 of the next sheet.
    g.setCells(0, 65536, QStringLiteral("первая второго"));
    Xlsx::Book book;
    ASSERT_EQ(ExcelExport::buildBook(g, QStringLiteral("Вся база"), ExcelExport::Layout::None, &book), std::nullopt);
    ASSERT_EQ(book.sheetCount(), 2);
    QByteArray bytes;
    ASSERT_EQ(book.build(&bytes), std::nullopt);
    const XlsxView v = readXlsx(bytes);
    ASSERT_EQ(v.sheets.size(), 2u);
    EXPECT_EQ(v.sheets[0].name, QStringLiteral("Вся база"));
    EXPECT_EQ(v.sheets[0].text("A65536"), QStringLiteral("последняя первого"));
    // Further sheets take the base name with a counter in parentheses.
    EXPECT_EQ(v.sheets[1].name, QStringLiteral("Вся база (2)"));
    EXPECT_EQ(v.sheets[1].text("A1"), QStringLiteral("первая второго"));
    // Only the remaining empty last row (grid row 65537) follows it, as A2; nothing is styled
    // below it.
    EXPECT_TRUE(v.sheets[1].cellStyles.contains(QStringLiteral("A2")));
    EXPECT_FALSE(v.sheets[1].cellStyles.contains(QStringLiteral("A3")));
}
