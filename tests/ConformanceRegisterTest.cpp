// Corners of the register that the feature tests pass by: start-up details, counting and painting
// at the edges of a table, resizing, the journal without a base, the editors' rarer paths, the
// name boxes' key filter, the moves and deletions at the ends of a table, and the exact wording
// of the messages the users know.
#include "EditorFixture.h"
#include "GridPlaces.h"

#include "CellPainter.h"
#include "DateEdit.h"
#include "FileOps.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentEditor.h"
#include "InstrumentRemoval.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "MoveController.h"
#include "NumberRegistry.h"
#include "NamedTableStore.h"
#include "Sorting.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"
#include "VerificationState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Base name of the warehouse list; its file is this name plus ".dat" in the base's DBF folder, as
// startWith and the removal and move tests build it.
const QString Warehouse = QStringLiteral("Приборы КИП и А СКЛАД");
const QString WriteOffList = QStringLiteral("Приборы КИП и А на СПИСАНИЕ");

// One list line: running number, name, type, factory number and end date; the other cells empty.
QString line(const QString &no, const QString &name, const QString &model, const QString &faq, const QString &end,
             const QString &remark = {})
{
    // Fourteen empty cells, one per list column, so a joined line always has thirteen tabs even
    // when most cells stay empty.
    QStringList cells(14);
    cells[ColNo] = no;
    cells[ColName] = name;
    cells[ColModel] = model;
    cells[ColFaqN] = faq;
    // An empty end date leaves interval and start date empty too, giving an instrument without
    // verification data; otherwise the interval 12 and the start 01.01.2023 are fixed, so only the
    // end date decides the state.
    if (!end.isEmpty()) {
        cells[ColInter] = QStringLiteral("12");
        cells[ColD1] = QStringLiteral("01.01.2023");
        cells[ColD2] = end;
    }
    cells[ColRemark] = remark;
    return cells.join(QLatin1Char('\t'));
}

// Counters are line edits found by object name and compared as text, so a count of none reads "0",
// not an empty box.
QString counter(const Form1 &w, const char *name)
{
    return w.ctl<QLineEdit>(QString::fromLatin1(name))->text();
}

// A selected base (the warehouse with the given lines) and its window, started and shown.
class ConformanceBaseWindow : public ::testing::Test
{
protected:
    // beforeStart: changes to the base's files that start-up is to find.
    void startWith(const QStringList &warehouseLines, const std::function<void()> &beforeStart = {})
    {
        // The base must exist before the warehouse file is written, since that file goes into the
        // DBF folder makeBase returns.
        dbf = p.makeBase();
        // Header, the given lines and a trailing EmptyRow: with no lines this is the two-row empty
        // list that the start-up counters see as empty.
        writeBytes(dbf + Warehouse + QStringLiteral(".dat"),
                   crlfLines(QStringList{InstrumentHeader} + warehouseLines + QStringList{EmptyRow}));
        // Runs after the base's files are written and before the window is built, so whatever it
        // changes is read by FormCreate.
        if (beforeStart)
            beforeStart();
        w = std::make_unique<Form1>(p.session);
        // Set before FormCreate so the start-up fitting measures text with sevenPerByte, which
        // makes the column widths the resize tests compare predictable.
        w->setTextWidth(sevenPerByte);
        w->FormCreate();
        w->show();
        // Cell rectangles and mouse positions only hold once the window is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Start-up prompts are dropped so each test sees only the prompts of its own steps.
        p.prompts.log.clear();
    }
    void TearDown() override
    {
        // Null when startWith was never called or stopped before the window was made.
        if (w)
            w->hide();
    }
    StringGrid &sg(const char *name) const { return *w->grid(QString::fromLatin1(name)); }
    GridView &view(const char *name) const { return *w->view(QString::fromLatin1(name)); }
    // Mouse events for an item view go to its viewport, at the centre of the cell rectangle; press
    // and release together make one click.
    void pressAt(const char *grid, Qt::MouseButton button, int col, int row)
    {
        GridView &v = view(grid);
        const QPoint at = v.cellRect(col, row).center();
        QTest::mousePress(v.viewport(), button, {}, at);
        QTest::mouseRelease(v.viewport(), button, {}, at);
    }
    // Null while no in-place editor is open in that grid, which the read-only test relies on.
    QLineEdit *editor(const char *grid) const { return cellEditor(view(grid)); }
    void typeIntoEditor(const char *grid, const QString &text)
    {
        // Selecting all first makes the typed text replace the cell's old content instead of
        // adding to it.
        QLineEdit *e = editor(grid);
        ASSERT_NE(e, nullptr) << grid;
        e->selectAll();
        typeKeys(e, text);
    }
    // Opens a table as the object or organisation panel does: caption, file and grid.
    void openTable(const char *tab, const char *grid, const QString &name, const QStringList &lines)
    {
        // Mimics the panels: file on disk, the tab caption set to the table name, and the grid
        // loaded from that file; LoadGridFromFile reports success with false here and throughout.
        writeBytes(dbf + name + QStringLiteral(".dat"), crlfLines(lines));
        QTabWidget *pages = w->PageC1();
        const int index = pages->indexOf(w->ctl(QString::fromLatin1(tab)));
        pages->setTabText(index, name);
        ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + name + QStringLiteral(".dat"), sg(grid)));
        view(grid).show();
    }
    // Reads the file into a scratch grid, so the result shows what is on disk, not what the
    // window's grid holds; a failed load gives "<no file>".
    QString savedCell(const QString &table, int col, int row) const
    {
        StringGrid g;
        if (TableFile::LoadGridFromFile(dbf + table + QStringLiteral(".dat"), g))
            return QStringLiteral("<no file>");
        return g.Cells(col, row);
    }

    // Declared before w, so the window, built from p.session, is destroyed before the temporary
    // program it uses.
    TempProgram p;
    QString dbf;
    std::unique_ptr<Form1> w;
};

// An object table of the template's 100 positions with instruments on the given ones.
QStringList objectLines(const QString &dbf, const std::vector<int> &positions)
{
    QStringList lines = fileLines(dbf + QStringLiteral("MaskObj.dat"));
    for (int pos : positions)
        lines[pos] = line(QString(), QStringLiteral("Манометр"), QStringLiteral("МП-100"), QStringLiteral("F%1").arg(pos),
                          QStringLiteral("01.01.2025"));
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

TEST(ConformanceStartUp, EmptyWarningLineCountsThirtyDaysAndStaysEmptyInTheFile)
{
    // Uses a bare Form1 without the fixture, since the base files must be written before the
    // window is built.
    TempProgram p;
    const QString dbf = p.makeBase();
    // Guard.cat is written with some lines empty; comparing the file afterwards proves start-up
    // fills nothing back into it.
    const QByteArray guard = crlfLines({"", "", "Date or Quarter", "", "", "500", "", "FTPsave_No"});
    writeBytes(dbf + QStringLiteral("Guard.cat"), guard);
    // Today is 15.03.2024: 30, 31 and 32 days ahead.
    writeBytes(dbf + Warehouse + QStringLiteral(".dat"),
               crlfLines({InstrumentHeader, line("1", "Манометр", "МП", "1", "14.04.2024"),
                          line("2", "Манометр", "МП", "2", "15.04.2024"), line("3", "Манометр", "МП", "3", "16.04.2024"),
                          EmptyRow}));
    Form1 w(p.session);
    w.FormCreate();
    // From 15.03.2024 there are 16 days left in March, so 14.04 is 30 days ahead, 15.04 is 31 and
    // 16.04 is 32.
    EXPECT_EQ(counter(w, "Edit1"), QStringLiteral("1"));  // 30 days ahead expires
    EXPECT_EQ(counter(w, "Edit34"), QStringLiteral("1")); // only 32 days ahead is good: 31 counts nowhere
    EXPECT_EQ(counter(w, "Edit4"), QStringLiteral("0"));
    EXPECT_EQ(readBytes(dbf + QStringLiteral("Guard.cat")), guard);
}

// A list made at start-up from the template keeps the template's own heading.
TEST(ConformanceStartUp, MissingListTakesTheTemplatesHeader)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    // The template's header gets two recognisable cells, so the list built from it can be told
    // apart from any header the program would make on its own.
    QStringList mask = fileLines(dbf + QStringLiteral("Mask.dat"));
    ASSERT_GE(mask.size(), 2);
    QStringList header = mask[0].split(QLatin1Char('\t'));
    ASSERT_EQ(header.size(), 14);
    header[ColNo] = QStringLiteral("П/п");
    header[ColRemark] = QStringLiteral("Заметки");
    mask[0] = header.join(QLatin1Char('\t'));
    writeBytes(dbf + QStringLiteral("Mask.dat"), crlfLines(mask));
    const QString repair = dbf + QStringLiteral("Приборы КИП и А в РЕМОНТ.dat");
    // The repair list is removed so start-up has to create it from the template.
    QFile::remove(repair);

    Form1 w(p.session);
    w.FormCreate();
    // The whole file, byte for byte, equals the edited template, header included.
    EXPECT_EQ(readBytes(repair), crlfLines(mask));
    EXPECT_EQ(w.grid(QStringLiteral("SG3"))->Cells(ColNo, 0), QStringLiteral("П/п"));
    EXPECT_EQ(w.grid(QStringLiteral("SG3"))->Cells(ColRemark, 0), QStringLiteral("Заметки"));
}

// The user's own lock, as any earlier run may have left it, is neither rewritten nor reported.
TEST(ConformanceStartUp, OwnLockIsLeftAsItStands)
{
    TempProgram p;
    p.makeBase();
    p.network.address = QStringLiteral("10.0.0.5");
    const QString busy = p.path(QStringLiteral("Bases/Test/Busy.txt"));
    // Written in cp1251 as the lock file is; the test treats this line as the current user's own
    // lock.
    const QByteArray own = cp1251(QStringLiteral("С базой работает WORKSTATION-OF-THE-METROLOGY-LAB ivanov"));
    // Once the bare line and once with trailing empty lines: both must stay byte for byte, so
    // start-up neither rewrites nor normalises the lock.
    for (const QByteArray &bytes : {own, own + "\r\n\r\n"}) {
        writeBytes(busy, bytes);
        p.prompts.log.clear();
        Form1 w(p.session);
        w.FormCreate();
        EXPECT_EQ(readBytes(busy), bytes);
        EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
        EXPECT_FALSE(p.session.readOnly());
        EXPECT_FALSE(w.windowTitle().endsWith(QStringLiteral(" - \"Только чтение\"")));
    }
}

TEST(ConformanceStartUp, EmptyListsShowZeroInAllFourCounters)
{
    TempProgram p;
    p.makeBase();
    Form1 w(p.session);
    w.FormCreate();
    // One row per list, SG1 to SG4, four counter boxes each.
    const char *counters[][4] = {{"Edit34", "Edit1", "Edit4", "Edit24"},
                                 {"Edit35", "Edit5", "Edit6", "Edit25"},
                                 {"Edit36", "Edit7", "Edit8", "Edit26"},
                                 {"Edit37", "Edit9", "Edit10", "Edit27"}};
    for (int list = 0; list < 4; ++list) {
        // Two rows, header plus the trailing empty row, is what an empty list looks like.
        ASSERT_EQ(w.grid(QStringLiteral("SG%1").arg(list + 1))->RowCount(), 2);
        for (const char *name : counters[list])
            EXPECT_EQ(counter(w, name), QStringLiteral("0")) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Verification states at the end of a table

// The last position of an object is a place like any other: its instrument without end date is
// painted grey, while the count leaves the grid's last row out of "without verification".
TEST(ConformanceStates, LastObjectPositionPaintedGreyButNotCounted)
{
    const QDate today(2024, 3, 15);
    // Four rows: row 3 is the grid's last row and row 2 an ordinary one, both holding an
    // instrument without end date.
    StringGrid object(14, 4);
    for (int r : {2, 3}) {
        object.setCells(ColName, r, QStringLiteral("Манометр"));
        object.setCells(ColModel, r, QStringLiteral("МП-100"));
    }
    // Today and the warning days come in as functions, here fixed at 15.03.2024 and 30.
    CellPainter painter(CellPainter::Mode::List, &object, [&] { return today; }, [] { return 30; });
    QImage img(40, 40, QImage::Format_RGB32);
    for (int r : {2, 3}) {
        // Magenta never comes from the painter, so a grey pixel near the corner can only be the
        // cell's own fill.
        img.fill(Qt::magenta);
        QPainter qp(&img);
        painter.paintCell(&qp, img.rect(), ColD2, r, false, QPalette());
        qp.end();
        EXPECT_EQ(img.pixelColor(38, 38), QColor(128, 128, 128)) << "row " << r;
    }
    // Only row 2 counts as without verification: the count leaves out the last row although the
    // painter treated it like any other.
    EXPECT_EQ(VerificationState::CountVerificationStates(object, today, 30).without, 1);
}

// Names, types and technical characteristics keep their fixed width and wrap inside it; the
// numbers and dates are centred on one line.
TEST(ConformanceStates, LongTextsWrapOnlyInTheWrappingColumns)
{
    StringGrid g(14, 3);
    // One long text in every column tested, so only the column decides whether it wraps.
    const QString longText = QStringLiteral("Манометр показывающий сигнализирующий взрывозащищённый");
    for (int col : {ColName, ColModel, ColTechAttr, ColFaqN, ColKlass})
        g.setCells(col, 1, longText);
    CellPainter painter(CellPainter::Mode::List, &g, [] { return QDate(2024, 3, 15); }, [] { return 30; });
    // The application font's line height sets both the image height and where the first line ends.
    const int lineHeight = QFontMetrics(QApplication::font()).height();
    const struct {
        int col;
        bool wraps;
    } cases[] = {{ColName, true}, {ColModel, true}, {ColTechAttr, true}, {ColFaqN, false}, {ColKlass, false}};
    for (const auto &c : cases) {
        // Four lines tall, so wrapped text has room below the first line.
        QImage img(180, 4 * lineHeight, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter qp(&img);
        painter.paintCell(&qp, img.rect(), c.col, 1, false, QPalette());
        qp.end();
        // The bottom-left pixel is taken as background; any other colour below the first line
        // counts as ink.
        const QColor background = img.pixelColor(0, img.height() - 1);
        bool inkBelowFirstLine = false;
        // The scan starts a few pixels below one line height, leaving a margin so the first line's
        // own pixels are not taken for a second line.
        for (int y = lineHeight + 3; y < img.height() && !inkBelowFirstLine; ++y) {
            for (int x = 0; x < img.width(); ++x) {
                if (img.pixelColor(x, y) != background) {
                    inkBelowFirstLine = true;
                    break;
                }
            }
        }
        EXPECT_EQ(inkBelowFirstLine, c.wraps) << "column " << c.col;
    }
}

// ---------------------------------------------------------------------------------------------
// Main window

TEST_F(ConformanceBaseWindow, ResizeRefitsListObjectWholeBaseAndOrganisationGridsOnly)
{
    startWith({line("1", "Манометр", "МП-100", "F1", "01.01.2025")});
    // SG1 to SG5, SG7 and SG8 get the window's extra width in their column 13; SG9, SG10 and SG10H
    // must keep their last column as it was.
    const char *refitted[] = {"SG1", "SG2", "SG3", "SG4", "SG5", "SG7", "SG8"};
    const char *kept[] = {"SG9", "SG10", "SG10H"};
    // Wide enough for every table: the last column takes a positive rest.
    w->resize(1700, 700);
    // The resize may be applied later, so the widths are read only once the window really has the
    // new width.
    ASSERT_TRUE(waitUntil([this] { return w->width() == 1700; }));
    std::map<std::string, int> before;
    for (const char *g : refitted)
        before[g] = sg(g).ColWidths(13);
    for (const char *g : kept)
        before[g] = sg(g).ColWidths(sg(g).ColCount() - 1);

    w->resize(2000, 700);
    ASSERT_TRUE(waitUntil([this] { return w->width() == 2000; }));
    for (const char *g : refitted)
        EXPECT_EQ(sg(g).ColWidths(13) - before[g], 300) << g;
    for (const char *g : kept)
        EXPECT_EQ(sg(g).ColWidths(sg(g).ColCount() - 1), before[g]) << g;
}

// Start-up fits the lists and the schedule grid to the window before it is first shown.
TEST(ConformanceWindow, StartUpFitsToTheWindowsWidth)
{
    TempProgram p;
    p.makeBase();
    Form1 w(p.session);
    w.setTextWidth(sevenPerByte);
    // Resized before FormCreate, so the fitting done at start-up already sees 2000 pixels.
    w.resize(2000, 700);
    w.FormCreate();
    for (const char *name : {"SG1", "SG4"}) {
        const StringGrid &g = *w.grid(QString::fromLatin1(name));
        int sum = 0;
        for (int col = 0; col <= 12; ++col)
            sum += g.ColWidths(col);
        // The last column takes what columns 0 to 12 leave of the width, plus 30: if they sum to
        // 1500, it is 530.
        EXPECT_EQ(g.ColWidths(13), 2000 - sum + 30) << name;
    }
    // The schedule template: twelve month columns share what the window leaves, each at least as
    // wide as its heading.
    const StringGrid &sg9 = *w.grid(QStringLiteral("SG9"));
    // Columns 0 to 14 keep their widths; 15 to 26 are the twelve months.
    ASSERT_EQ(sg9.ColCount(), 27);
    int sum = 0;
    for (int col = 0; col <= 14; ++col)
        sum += sg9.ColWidths(col);
    // The remainder must exceed 360, so a twelfth of it is more than 30 pixels and the share is
    // meaningful.
    ASSERT_GT(2000 - sum + 100, 360);
    for (int month = 15; month <= 26; ++month) {
        // Each month column is the wider of its heading, measured with sevenPerByte plus 10, and a
        // twelfth of the remainder: with a remainder of 1200 a month is 100 unless its heading is
        // wider.
        const int heading = sevenPerByte(sg9.cellBytes(month, 0)) + 10;
        EXPECT_EQ(sg9.ColWidths(month), std::max(heading, (2000 - sum + 100) / 12)) << month;
    }
}

// The one-instrument history's hints read as the users have always seen them.
TEST(ConformanceWindow, JournalHistoryHints)
{
    TempProgram p;
    Form1 w(p.session);
    w.FormCreate();
    // Tooltips are compared exactly, spelling included, since users know them as written.
    const char *hints[][2] = {
        {"sEdit5", "Номер как есть. Регистр не имеет значания"},
        {"sButton15", "Истори одного СИ"},
        {"sButtonX", "Вернуться в лог событий"},
    };
    for (const auto &h : hints) {
        QWidget *c = w.ctl(QString::fromLatin1(h[0]));
        ASSERT_NE(c, nullptr) << h[0];
        EXPECT_EQ(c->toolTip(), QString::fromUtf8(h[1])) << h[0];
    }
}

// ---------------------------------------------------------------------------------------------
// Journal

TEST(ConformanceJournal, NoWriterWritesWithoutASelectedBase)
{
    TempProgram p;
    // Only DBFDir is set; LocDBFDir stays empty, so the test shows that the journal's path follows
    // LocDBFDir and not DBFDir.
    p.session.DBFDir = p.path(QStringLiteral("DBF/"));
    ASSERT_TRUE(p.session.LocDBFDir.isEmpty());
    // Snapshot of the whole program folder, so a file written anywhere, not only in DBF, would
    // show.
    const auto before = snapshot(p.dir());
    StringGrid g(14, 3);
    g.setCells(ColName, 1, QStringLiteral("Манометр"));
    const Journal journal(p.session);
    EXPECT_TRUE(journal.path().isEmpty());
    // Every writer is called once, and createFromTemplateIfMissing too: none may create a file
    // while the path is empty.
    journal.writeShort(journal.logInWord());
    journal.writeRow(QStringLiteral("Добавлен"), g, 1);
    journal.writeCells(QStringLiteral("Вход в редактор"), g.rowCells(1).mid(1));
    journal.writeDescription(QStringLiteral("Перемещение СИ"), g, 1, QStringLiteral("А --> Б"));
    journal.writeObject(QStringLiteral("Объект"), QStringLiteral("Создание нового объекта \"Котёл\""));
    journal.createFromTemplateIfMissing();
    EXPECT_EQ(snapshot(p.dir()), before);
}

// ---------------------------------------------------------------------------------------------
// Adding, editing, deleting

// "-" and an empty box both mean "no number": any number of instruments may carry them.
TEST(ConformanceEditor, InstrumentsWithoutNumbersAreNeverRefused)
{
    // An empty list, with each registry holding one unrelated number beforehand.
    ListFixture f({});
    f.setLines(NumberRegistry::factoryFile(), {"T-1"});
    f.setLines(NumberRegistry::inventoryFile(), {"I-1"});
    InstrumentEditor editor(f.p.session, f.grid, f.table);
    // "-" and the empty box each appear twice, so repeating a no-number value is tested as well.
    for (const char *number : {"-", "", "-", ""}) {
        EditorFields fields{.name = "Датчик", .model = "АИР-20", .faqN = number, .invN = number,
                            .techAttr = "0-1 МПа", .klass = "0,5", .year = "2022"};
        EXPECT_TRUE(editor.add(fields).added) << number;
    }
    // Each of the four additions added a row to the empty table.
    EXPECT_EQ(f.grid.RowCount(), 6);
    // The registries keep only their earlier entries: no-number values are never recorded.
    EXPECT_EQ(f.lines(NumberRegistry::factoryFile()), QStringList({"T-1"}));
    EXPECT_EQ(f.lines(NumberRegistry::inventoryFile()), QStringList({"I-1"}));
}

// Editing a manometer with interval 0: the verification data go and no plan remark is written,
// also when a date was picked.
TEST(ConformanceEditor, EditWithIntervalZeroWritesNoPlanRemark)
{
    // Cells separated by '|', the form the fixture's gridRows uses; interval 12 with both dates,
    // and the old remark "старое".
    const QString manometer = QStringLiteral("1|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|01.03.2023|01.03.2024|старое");
    const struct {
        const char *date;
        const char *remark;
        const char *remarkAfter;
    } cases[] = {{"05.03.2024", "", "старое"}, {"05.03.2024", "у КИП", "у КИП"}, {"  .  .    ", "у КИП", "у КИП"}};
    for (const auto &c : cases) {
        ListFixture f({manometer});
        // The whole of row 1 is selected, as a click on the instrument does.
        f.grid.setSelection(QRect(0, 1, 14, 1));
        f.p.prompts.answers = {Prompts::Yes};
        EditorFields fields{.interval = "0", .date = c.date, .remark = c.remark};
        EXPECT_EQ(InstrumentEditor(f.p.session, f.grid, f.table).edit(fields), InstrumentEditor::EditOutcome::Saved);
        // Interval and both dates come out empty whatever date was picked, and no plan remark is
        // added.
        EXPECT_EQ(f.gridRows().value(0),
                  QStringLiteral("1|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020||||") + QString::fromUtf8(c.remarkAfter))
            << c.date << " " << c.remark;
        EXPECT_EQ(f.shown(), QStringList{"ask: Подтверждение редактирования!"});
    }
}

TEST_F(ConformanceBaseWindow, EditWithIntervalZeroAsksOnceAndRecounts)
{
    // End date 10.01.2025 is far beyond 30 days from 15.03.2024, so the instrument starts as good.
    startWith({line("1", "Термометр", "ТТЖ", "T-1", "10.01.2025")});
    EXPECT_EQ(counter(*w, "Edit34"), QStringLiteral("1"));
    EXPECT_EQ(counter(*w, "Edit24"), QStringLiteral("0"));
    sg("SG1").setSelection(QRect(0, 1, 14, 1));
    // The interval spin box set to 0 is all the edit changes.
    w->ctl<QSpinBox>(QStringLiteral("sSpinEdit1"))->setValue(0);
    p.prompts.answers = {Prompts::Yes};
    w->ctl<QAbstractButton>(QStringLiteral("BtnEdit"))->click();

    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("ask: Подтверждение редактирования! | ")));
    for (int col : {ColInter, ColD1, ColD2})
        EXPECT_EQ(sg("SG1").Cells(col, 1), QString()) << col;
    EXPECT_EQ(counter(*w, "Edit34"), QStringLiteral("0"));
    // The instrument moves from the good count in Edit34 to Edit24, the count of instruments
    // without verification.
    EXPECT_EQ(counter(*w, "Edit24"), QStringLiteral("1"));
}

// A written-off number is free again: the next instrument may carry it.
TEST(ConformanceRemoval, WrittenOffNumbersCanBeGivenAgain)
{
    // The write-off list holds M-2/I-2, and both numbers are in the registries, as for any
    // instrument in the base.
    ListFixture f({QStringLiteral("1|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|01.03.2023|01.03.2024|")},
                  WriteOffList);
    f.setLines(NumberRegistry::factoryFile(), {"M-2"});
    f.setLines(NumberRegistry::inventoryFile(), {"I-2"});
    const QString warehouseFile = f.dbf + Warehouse + QStringLiteral(".dat");
    writeBytes(warehouseFile, ListFixture::tableBytes({}));
    StringGrid sg1;
    ASSERT_FALSE(TableFile::LoadGridFromFile(warehouseFile, sg1));
    // The editor works on the warehouse grid and file, a different list from the one the
    // instrument is removed from.
    const InstrumentEditor editor(f.p.session, sg1, warehouseFile);
    const EditorFields newcomer{.name = "Манометр", .model = "ДМ-02", .faqN = "M-2", .invN = "I-2",
                                .techAttr = "0-6", .klass = "1,5", .year = "2024"};

    EditorFields fields = newcomer;
    // Refused while M-2 and I-2 are still registered.
    EXPECT_FALSE(editor.add(fields).added);

    f.grid.setSelection(QRect(0, 1, 14, 1));
    f.p.prompts.answers = {Prompts::Yes};
    // Write-off, confirmed with "Да", is what frees the numbers.
    ASSERT_TRUE(InstrumentRemoval(f.p.session).run(InstrumentRemoval::Command::WriteOff, f.grid, f.table));
    fields = newcomer;
    EXPECT_TRUE(editor.add(fields).added);
    EXPECT_EQ(sg1.Cells(ColFaqN, 1), QStringLiteral("M-2"));
    // Each registry again holds its number exactly once, now for the newcomer.
    EXPECT_EQ(f.lines(NumberRegistry::factoryFile()), QStringList({"M-2"}));
    EXPECT_EQ(f.lines(NumberRegistry::inventoryFile()), QStringList({"I-2"}));
}

// "-" answered "Нет" leaves the catalogue and its box as they were.
TEST_F(ConformanceBaseWindow, CatalogueMinusDeclinedKeepsFileAndBox)
{
    QString names;
    // Name.bin is written before start-up so the box is filled from it; the file's order is
    // deliberately unsorted.
    startWith({}, [&] {
        names = dbf + QStringLiteral("Name.bin");
        writeBytes(names, crlfLines({"яблоко", "Аист", "бор"}));
    });
    auto *box = w->ctl<QComboBox>(QStringLiteral("CmbName"));
    box->setEditText(QStringLiteral("бор"));
    // "Нет" to the confirmation question for "-" (sButton2).
    p.prompts.answers = {Prompts::No};
    w->ctl<QAbstractButton>(QStringLiteral("sButton2"))->click();

    EXPECT_EQ(p.prompts.log, QStringList{"ask: Подтверждение удаления из списка! | Вы уверены?"});
    EXPECT_EQ(readBytes(names), crlfLines({"яблоко", "Аист", "бор"}));
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    // The box lists the names sorted while the file keeps its own order.
    EXPECT_EQ(items, QStringList({"Аист", "бор", "яблоко"}));
    EXPECT_EQ(box->currentText(), QStringLiteral("бор"));
}

// ---------------------------------------------------------------------------------------------
// Moving

TEST_F(ConformanceBaseWindow, RightButtonStartsNoDrag)
{
    startWith({line("1", "Манометр", "МП-100", "F1", "01.01.2025")});
    GridView &v = view("SG1");
    // Only the press: a drag would already have set the override cursor and prepared the drop
    // views.
    QTest::mousePress(v.viewport(), Qt::RightButton, {}, v.cellRect(ColName, 1).center());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(sg("SG2").Cells(ColNo, 0), QStringLiteral("№")); // no receiver in its drop view
    QTest::mouseRelease(v.viewport(), Qt::RightButton, {}, v.cellRect(ColName, 1).center());
    // The warehouse file is unchanged after the release too.
    EXPECT_EQ(readBytes(dbf + Warehouse + QStringLiteral(".dat")),
              crlfLines({InstrumentHeader, line("1", "Манометр", "МП-100", "F1", "01.01.2025"), EmptyRow}));
}

TEST(ConformanceMoves, OccupiedPositionMessageAsTheUsersKnowIt)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    // Both folders point to the base, since MoveController reads and writes tables here without a
    // window to set them.
    p.session.LocDBFDir = p.session.DBFDir = dbf;
    // GridPlaces stands in for the window: each place has a caption, which names the table file,
    // and a grid.
    GridPlaces host;
    host.setCaption(Place::Warehouse, Warehouse);
    host.setCaption(Place::Object, QStringLiteral("Котёл"));
    writeBytes(dbf + Warehouse + QStringLiteral(".dat"),
               crlfLines({InstrumentHeader, line("1", "Термометр", "ТТЖ", "F7", "01.01.2025"), EmptyRow}));
    writeBytes(dbf + QStringLiteral("Котёл.dat"), crlfLines(objectLines(dbf, {2})));
    ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + Warehouse + QStringLiteral(".dat"), host.grid(Place::Warehouse)));
    ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + QStringLiteral("Котёл.dat"), host.grid(Place::Object)));
    // Row 1 of the warehouse, the thermometer F7, is the instrument being dropped.
    host.grid(Place::Warehouse).selectCell(1, 1);

    // Position 2 of the object already holds the instrument objectLines put there.
    MoveController(p.session, host).drop(Place::Warehouse, Place::Object, 2);

    // A beep, then the message; the runs of spaces are part of the wording the users know.
    EXPECT_EQ(p.prompts.log,
              QStringList({"beep", "message: Здесь уже установлен прибор.\r\nВыберите    другой технологический "
                                   "параметр.\r\nДля замены прибора именно на этом параметре,\r\nпредварительно  "
                                   "переместите  установленный ранее прибор\r\nв другую таблицу базы приборов КИП и А"}));
}

// An instrument dragged from its position to the warehouse leaves the position empty but for the
// moved-out remark; the parameter it measured keeps its name.
TEST_F(ConformanceBaseWindow, PositionEmptiedByADragKeepsItsParameterName)
{
    startWith({line("1", "Термометр", "ТТЖ", "F1", "01.01.2025")});
    openTable("TS5", "SG5", QStringLiteral("Котёл"), objectLines(dbf, {2}));
    // The object's parameter names, one per position: position 2 is "Давление пара".
    const QString names = dbf + QStringLiteral("КотёлC.dat");
    writeBytes(names, crlfLines({"Параметр", "Давление", "Давление пара", "Уровень"}));
    ASSERT_FALSE(TableFile::LoadGridFromFile(names, sg("SG5C")));
    // Page 4 is the object page; its parameter grid SG5C is shown next to the object grid.
    w->PageC1()->setCurrentIndex(4);
    view("SG5C").show();
    ASSERT_TRUE(waitUntil([this] { return view("SG5C").isVisible(); }));

    GridView &sg5 = view("SG5");
    QWidget *vp = sg5.viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, sg5.cellRect(ColName, 2).center());
    QTabBar *tabs = w->PageC1()->tabBar();
    // Moving over the first tab during the drag switches the page to the warehouse.
    QTest::mouseMove(vp, vp->mapFromGlobal(tabs->mapToGlobal(tabs->tabRect(0).center())));
    ASSERT_EQ(w->PageC1()->currentIndex(), 0);
    ASSERT_TRUE(waitUntil([this] { return view("SG1").isVisible(); }));
    // In its drop view: one wide column 0, the empty last row right below the header.
    GridView &sg1 = view("SG1");
    // The target is column ColNo of SG1's last row, the empty row right under the header in the
    // drop view.
    const QPoint overSg1 =
        vp->mapFromGlobal(sg1.viewport()->mapToGlobal(sg1.cellRect(ColNo, sg("SG1").RowCount() - 1).center()));
    QTest::mouseMove(vp, overSg1);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, overSg1);

    // Row 1 is F1, so the dragged F2 lands in row 2.
    EXPECT_EQ(sg("SG1").Cells(ColFaqN, 2), QStringLiteral("F2"));
    QStringList emptied(14);
    // The remark holds today's date, the factory number after "№" and the destination tab's
    // caption.
    emptied[ColRemark] = QStringLiteral("15.03.2024 №F2 Перемещён на вкладку \"Приборы КИП и А СКЛАД\"");
    EXPECT_EQ(sg("SG5").rowCells(2), emptied);
    EXPECT_EQ(fileLines(dbf + QStringLiteral("Котёл.dat")).value(2), emptied.join(QLatin1Char('\t')));
    // Both the parameter grid and its file keep "Давление пара" for position 2.
    EXPECT_EQ(sg("SG5C").Cells(0, 2), QStringLiteral("Давление пара"));
    EXPECT_EQ(readBytes(names), crlfLines({"Параметр", "Давление", "Давление пара", "Уровень"}));
}

// ---------------------------------------------------------------------------------------------
// Objects and organisations

class ConformanceStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A base with one object, Котёл, and one organisation, ЦСМ, each listed in its .bin file
        // and with tables copied from the templates; History.dat comes from MaskHistory.dat.
        dbf = p.makeBase();
        p.session.LocDBFDir = p.session.DBFDir = dbf;
        FileOps::CopyFiles(dbf + QStringLiteral("MaskHistory.dat"), dbf + QStringLiteral("History.dat"));
        writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({"Котёл"}));
        writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({"ЦСМ"}));
        FileOps::CopyFiles(dbf + QStringLiteral("MaskObj.dat"), dbf + QStringLiteral("Котёл.dat"));
        FileOps::CopyFiles(dbf + QStringLiteral("MaskC.dat"), dbf + QStringLiteral("КотёлC.dat"));
        FileOps::CopyFiles(dbf + QStringLiteral("Mask.dat"), dbf + QStringLiteral("ЦСМ.dat"));
    }
    QString log() const { return p.prompts.log.join(QLatin1Char('\n')); }

    TempProgram p;
    QString dbf;
    GridPlaces host;
    FakePanel objPanel, orgPanel;
    // The stores take p.session, host and the panels, which is why those members are declared
    // above them.
    ObjectStore objects{p.session, host, objPanel};
    OrganisationStore organisations{p.session, host, orgPanel};
};

// An instrument on any position, the last included, keeps the object; the message counts them.
TEST_F(ConformanceStore, InstrumentOnAnyPositionKeepsTheObject)
{
    // Positions 1, 57, 100 and both ends at once; the expected count is the number of positions
    // filled.
    const struct {
        std::vector<int> positions;
        const char *count;
    } cases[] = {{{1}, "1"}, {{57}, "1"}, {{100}, "1"}, {{1, 100}, "2"}};
    for (const auto &c : cases) {
        writeBytes(dbf + QStringLiteral("Котёл.dat"), crlfLines(objectLines(dbf, c.positions)));
        const auto before = decodedFiles(dbf);
        p.prompts.log.clear();
        // "Ok" answers the first prompt; the count message is the second entry of the log.
        p.prompts.answers = {Prompts::Ok};
        objects.remove(QStringLiteral("Котёл"), {QStringLiteral("Котёл")});
        EXPECT_EQ(p.prompts.log.value(1), QStringLiteral("message: Таблица содержит ") + QString::fromLatin1(c.count)
                                              + QStringLiteral(" прибора(ов).\r\nНельзя удалить таблицу с приборами.\r\n"
                                                               "Выведите все приборы из таблицы и удалите пустую."))
            << c.positions.back();
        // Every file of the base, compared decoded, is unchanged: nothing was removed.
        EXPECT_EQ(decodedFiles(dbf), before);
    }
}

TEST_F(ConformanceStore, MessagesAsTheUsersKnowThem)
{
    // An empty name with no objects selected gives a beep and "Нечего удалять".
    objects.remove(QString(), {});
    EXPECT_EQ(log(), "beep\nmessage: Нечего удалять");

    p.prompts.log.clear();
    organisations.open(QStringLiteral("Альфа"));
    EXPECT_EQ(log(), "message: Организация Альфа в списке не существует\r\nСначала нужно создать организацию");

    p.prompts.log.clear();
    // "Cancel" to the deletion question; the question's default button must also be Cancel.
    p.prompts.answers = {Prompts::Cancel};
    organisations.remove(QStringLiteral("ЦСМ"), {QStringLiteral("ЦСМ")});
    EXPECT_EQ(log(), "ask: Подтверждение удаления Организации! | Организация \"ЦСМ\"\rбудет удалена из базы безвозратно");
    EXPECT_EQ(p.prompts.defaults.value(QStringLiteral("Подтверждение удаления Организации!")), Prompts::Cancel);

    p.prompts.log.clear();
    // Renaming to the same name is refused with the long error the users know.
    organisations.rename(QStringLiteral("ЦСМ"), QStringLiteral("ЦСМ"));
    EXPECT_EQ(log(), "message: ОШИБКА ПЕРЕИМЕНОВАНИЯ ОРГАНИЗАЦИИ!\r\n\r\nОба поля должны быть заполнены,\r\n"
                     "Вы должны выбрать организацию для переименования,\r\nВвести в нижнее поле её новое имя.\r\n"
                     "Имена не должны совпадать.\r\nНовое имя должно отсутствовать в списке организаций.\r\n"
                     "Переименование не состоялось");
}

TEST_F(ConformanceStore, NewNamesLeaveNoScratchFile)
{
    objects.rename(QStringLiteral("Котёл"), QStringLiteral("Печь"));
    organisations.rename(QStringLiteral("ЦСМ"), QStringLiteral("Альфа"));
    EXPECT_EQ(readBytes(dbf + QStringLiteral("Object.bin")), crlfLines({"Печь"}));
    EXPECT_EQ(readBytes(dbf + QStringLiteral("Vneshka.bin")), crlfLines({"Альфа"}));
    // Neither rename leaves a Temp* or *.tmp file in the DBF folder.
    EXPECT_EQ(QDir(dbf).entryList({QStringLiteral("Temp*"), QStringLiteral("*.tmp")}, QDir::Files), QStringList());
}

// The name boxes of both panels swallow the characters no file name may hold.
TEST_F(ConformanceBaseWindow, NameBoxesRefuseFileNameSeparators)
{
    startWith({});
    // Two combo boxes and two line edits; for a combo box the keys go to its line edit.
    for (const char *name : {"EditRen", "CmBox_VS", "EditRen_VS", "CmBox0"}) {
        QWidget *c = w->ctl(QString::fromLatin1(name));
        ASSERT_NE(c, nullptr) << name;
        auto *combo = qobject_cast<QComboBox *>(c);
        QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(c);
        ASSERT_NE(edit, nullptr) << name;
        edit->clear();
        // Backslash, bar, slash, colon, asterisk, question mark, quote and angle brackets are
        // typed among letters; only "Цех1А" stays.
        typeKeys(edit, QStringLiteral("Це\\х|1/:*?\"<>А"));
        EXPECT_EQ(edit->text(), QStringLiteral("Цех1А")) << name;
    }
}

// ---------------------------------------------------------------------------------------------
// Sorting, in-place editing, remarks, dates, shut-down

TEST(ConformanceSorting, TableWithoutInstrumentsIsStillSaved)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    p.session.LocDBFDir = p.session.DBFDir = dbf;
    const QString file = dbf + Warehouse + QStringLiteral(".dat");
    // A table with no instruments, loaded into a grid before the file is overwritten.
    writeBytes(file, ListFixture::tableBytes({}));
    StringGrid g;
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, g));
    // A stale file, so only a real save can bring back the empty table's bytes.
    writeBytes(file, "stale\r\n");
    // The sort by end date is expected to report false, and the empty table is still written out.
    EXPECT_FALSE(Sorting::sortTable(p.session, g, *Sorting::findItem(QStringLiteral("D2")), file));
    EXPECT_EQ(readBytes(file), ListFixture::tableBytes({}));
}

TEST_F(ConformanceBaseWindow, ReadOnlyMiddlePressOpensNoEditorAnywhere)
{
    const QString inst = line("1", "Манометр", "МП-100", "F1", "01.01.2025");
    // All four lists hold the same instrument, so each grid has a row 1 to press on.
    startWith({inst}, [&] {
        for (const char *list : {"Приборы КИП и А в ПОВЕРКУ", "Приборы КИП и А в РЕМОНТ", "Приборы КИП и А на СПИСАНИЕ"})
            writeBytes(dbf + QString::fromUtf8(list) + QStringLiteral(".dat"), crlfLines({InstrumentHeader, inst, EmptyRow}));
    });
    openTable("TS5", "SG5", QStringLiteral("Котёл"), objectLines(dbf, {1}));
    openTable("TS8", "SG8", QStringLiteral("ЦСМ"), {InstrumentHeader, inst, EmptyRow});
    writeBytes(dbf + QStringLiteral("КотёлC.dat"), crlfLines({"Параметр", "Давление", "Уровень"}));
    ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + QStringLiteral("КотёлC.dat"), sg("SG5C")));
    // Read-only is set after start-up; the middle press must check the run's flag when it happens.
    p.session.readOnlyRun = true;
    const auto before = decodedFiles(dbf);

    // Grid, its page index and the column pressed; SG3 is pressed on the remark column, SG5C on
    // column 0.
    const struct {
        const char *grid;
        int page, col;
    } cases[] = {{"SG1", 0, ColName}, {"SG2", 1, ColName}, {"SG3", 2, ColRemark}, {"SG4", 3, ColName},
                 {"SG5", 4, ColName}, {"SG5C", 4, 0},      {"SG8", 5, ColModel}};
    for (const auto &c : cases) {
        w->PageC1()->setCurrentIndex(c.page);
        view(c.grid).show();
        ASSERT_TRUE(waitUntil([&] { return view(c.grid).isVisible(); })) << c.grid;
        pressAt(c.grid, Qt::MiddleButton, c.col, 1);
        EXPECT_EQ(editor(c.grid), nullptr) << c.grid;
    }
    // No file of the base changed after all the presses.
    EXPECT_EQ(decodedFiles(dbf), before);
}

// The tab switch itself, not only a load of the scratch grid, ends an edit of the object.
TEST_F(ConformanceBaseWindow, TabSwitchSavesTheObjectBeingEdited)
{
    startWith({});
    openTable("TS5", "SG5", QStringLiteral("Котёл"), objectLines(dbf, {1}));
    w->PageC1()->setCurrentIndex(4);
    ASSERT_TRUE(waitUntil([this] { return view("SG5").isVisible(); }));
    // A middle press opens the in-place editor on the model cell of position 1.
    pressAt("SG5", Qt::MiddleButton, ColModel, 1);
    typeIntoEditor("SG5", QStringLiteral("МП-160"));
    // Before the switch the file still has the old type: typing alone does not save.
    EXPECT_EQ(savedCell(QStringLiteral("Котёл"), ColModel, 1), QStringLiteral("МП-100"));
    w->PageC1()->setCurrentIndex(0);
    EXPECT_EQ(savedCell(QStringLiteral("Котёл"), ColModel, 1), QStringLiteral("МП-160"));
}

// A parameter name still being typed when the window closes goes into the parameter file.
TEST_F(ConformanceBaseWindow, CloseSavesTheParameterNameBeingTyped)
{
    startWith({});
    openTable("TS5", "SG5", QStringLiteral("Котёл"), objectLines(dbf, {}));
    const QString names = dbf + QStringLiteral("КотёлC.dat");
    writeBytes(names, crlfLines({"Параметр", "Давление", "Уровень"}));
    ASSERT_FALSE(TableFile::LoadGridFromFile(names, sg("SG5C")));
    w->PageC1()->setCurrentIndex(4);
    view("SG5C").show();
    ASSERT_TRUE(waitUntil([this] { return view("SG5C").isVisible(); }));
    // Row 2 of the parameter grid, "Уровень", is edited.
    pressAt("SG5C", Qt::MiddleButton, 0, 2);
    typeIntoEditor("SG5C", QStringLiteral("Уровень воды"));
    // Still the old name on disk before the window closes.
    ASSERT_EQ(readBytes(names), crlfLines({"Параметр", "Давление", "Уровень"}));
    w->close();
    EXPECT_EQ(readBytes(names), crlfLines({"Параметр", "Давление", "Уровень воды"}));
}

// A row clicked in a grid whose tab is not the active page gives the remark box nothing.
TEST_F(ConformanceBaseWindow, RowClickOnAnInactivePageLeavesTheRemarkBox)
{
    startWith({line("1", "Манометр", "МП-100", "F1", "01.01.2025", "на щите")});
    auto *box = w->ctl<QLineEdit>(QStringLiteral("sEdit1"));
    // Page 1 is active while SG1 lies on page 0.
    w->PageC1()->setCurrentIndex(1);
    box->setText(QStringLiteral("прежнее"));
    sg("SG1").selectCell(ColName, 1);
    EXPECT_EQ(box->text(), QStringLiteral("прежнее"));

    w->PageC1()->setCurrentIndex(0);
    // With page 0 active, selecting a cell of the row puts the row's remark into the box.
    sg("SG1").selectCell(ColModel, 1);
    EXPECT_EQ(box->text(), QStringLiteral("на щите"));
}

// The date editor without a date clears the row's verification data and recounts the object.
TEST_F(ConformanceBaseWindow, DateEditorWithoutDateClearsAndRecounts)
{
    startWith({});
    QStringList object = objectLines(dbf, {2});
    // End date 01.03.2024 is before 15.03.2024, so position 2 starts as expired.
    object[2] = line(QString(), QStringLiteral("Манометр"), QStringLiteral("МП-100"), QStringLiteral("F2"),
                     QStringLiteral("01.03.2024"));
    openTable("TS5", "SG5", QStringLiteral("Котёл"), object);
    w->PageC1()->setCurrentIndex(4);
    // openTable loads the grid outside the window's own path, so its counters are counted
    // explicitly.
    w->countStates(QStringLiteral("SG5"));
    ASSERT_EQ(counter(*w, "Edit12"), QStringLiteral("1"));
    // One cell of row 2 is selected, the row the date button works on.
    sg("SG5").setSelection(QRect(1, 2, 1, 1));
    ASSERT_TRUE(w->ctl<DateEdit>(QStringLiteral("sDateEdit2"))->isEmpty());
    w->ctl<QAbstractButton>(QStringLiteral("sButton10"))->click();

    for (int col : {ColInter, ColD1, ColD2})
        EXPECT_EQ(savedCell(QStringLiteral("Котёл"), col, 2), QString()) << col;
    // The change is written to the history with the marker "Нов. дата поверки".
    EXPECT_TRUE(fileLines(dbf + QStringLiteral("History.dat")).last().contains(QStringLiteral("\tНов. дата поверки\t")));
    EXPECT_EQ(counter(*w, "Edit12"), QStringLiteral("0"));
    // The instrument moves from the expired count in Edit12 to Edit28.
    EXPECT_EQ(counter(*w, "Edit28"), QStringLiteral("1"));
}
