/*
 * Tests the schedule tab and the PlanningGrid::build behind it. The window tests drive the
 * fixture's SG9 grid through the year spin box, the mode buttons, the sort menu items and mouse
 * presses, then compare the rows as flattened strings. The PlanningGridList and PlanningGridBuild
 * tests call build directly on an SG7 that loadWholeBase fills the way a load does, as views into
 * one buffer. In the tests shown, SG9 always ends with an empty row and starts with a title row,
 * which rows() and the label helpers skip.
 */
#include "ScheduleWindowFixture.h"

#include "Cp1251.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "PlanningGrid.h"
#include "StringGrid.h"
#include "WholeBaseController.h"

#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// The base of the fixture on the schedule tab.
struct Schedule : ScheduleWindowFixture
{
    // The title is written into SG9 before the schedule is shown, so
    // KeepsTheTemplateTitlesAcrossTheListMode can check that it survives a switch into a mode and
    // back to the list.
    Schedule()
    {
        sg9().setCells(0, 0, QStringLiteral("Локализация  СИ"));
        showSchedule();
    }
    QSpinBox *year() { return w.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit")); }
    // Label | name | status | marked months (15 .. 26) of every row above the empty last row.
    QStringList rows()
    {
        QStringList out;
        // Starts at row 1 to skip the title and stops before the empty last row. In list mode
        // ColCount is 14, so with months from column 15 the inner loop runs zero times and the
        // months part stays empty.
        for (int r = 1; r < sg9().RowCount() - 1; ++r) {
            QStringList months;
            for (int c = PlanningGrid::FirstMonthCol; c < sg9().ColCount(); ++c) {
                if (!sg9().cellEmpty(c, r))
                    months.append(QString::number(c) + QLatin1Char('=') + sg9().Cells(c, r));
            }
            // Gives, for example, "Котельная (Температура воды)|Манометр показывающий||17= xxx":
            // no status, and March (column 17) marked " xxx".
            out.append(sg9().Cells(0, r) + QLatin1Char('|') + sg9().Cells(ColName, r) + QLatin1Char('|')
                       + sg9().Cells(PlanningGrid::StatusCol, r) + QLatin1Char('|') + months.join(QLatin1Char(',')));
        }
        return out;
    }
};

} // namespace

TEST(Schedule, ButtonsSelectTheirInstrumentsAndMarkThem)
{
    struct Case
    {
        const char *button;
        int year;
        QStringList rows;
        const char *total;
    };
    // Button4 in 2025 marks January (15) and February (16) on two rows, while 2030 selects
    // nothing. Button5 gives the same single overdue row for 2025 and for 2027.
    const Case cases[] = {
        // Only whole years count: 10.01 of this year is not overdue, 20.12 of last year is.
        {"Button5", 2025, {"ПРИБОРЫ КИП и А  СКЛАД Строка №1|Манометр показывающий|Просрочен|"}, "Всего: 1"},
        {"Button5", 2027, {"ПРИБОРЫ КИП и А  СКЛАД Строка №1|Манометр показывающий|Просрочен|"}, "Всего: 1"},
        // 15.03.2026: March is column 17.
        {"Button4", 2026, {"Котельная (Температура воды)|Манометр показывающий||17= xxx"}, "Всего: 1"},
        {"Button4", 2025,
         {"ПРИБОРЫ КИП и А  СКЛАД Строка №2|Мановакуумметр||15= xxx", "ЦСМ Строка №1|Барометр||16= xxx"},
         "Всего: 2"},
        {"Button4", 2030, {}, "Всего: 0"},
        {"Button3", 2025,
         {"ПРИБОРЫ КИП и А в РЕМОНТ Строка №1|Термометр|Без поверки|",
          "Котельная (Расход газа)|Манометр электроконтактный|Без поверки|"},
         "Всего: 2"},
    };
    // One window serves every case, so each press rebuilds over the grid that the previous case
    // left behind.
    Schedule t;
    for (const Case &c : cases) {
        t.year()->setValue(c.year);
        t.button(c.button)->click();
        // Every mode button widens SG9 to 27 columns: the 14 list cells, the status in column 14,
        // and the twelve months in columns 15 to 26.
        EXPECT_EQ(t.sg9().ColCount(), 27) << c.button << c.year;
        EXPECT_EQ(t.rows(), c.rows) << c.button << c.year;
        EXPECT_EQ(t.total(), QString::fromUtf8(c.total)) << c.button << c.year;
        EXPECT_TRUE(t.sg9().rawLine(t.sg9().RowCount() - 1).isEmpty());
        EXPECT_TRUE(t.sg9().hasOption(StringGrid::goRowSelect));
        EXPECT_FALSE(t.button("ButtonHideSellect")->isEnabled());
    }
    // "Без поверки" leaves the empty last row selected.
    EXPECT_EQ(t.sg9().Row(), t.sg9().RowCount() - 1);
    // None of the cases may prompt or beep.
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty()) << t.f.p.prompts.log.join('\n').toStdString();
}

TEST(Schedule, KeepsTheTemplateTitlesAcrossTheListMode)
{
    Schedule t;
    // The list mode has only the 14 list cells. BtnOK returns to it after Button4 and again shows
    // all 6 instruments.
    EXPECT_EQ(t.sg9().ColCount(), 14);
    t.button("Button4")->click();
    EXPECT_EQ(t.sg9().Cells(0, 0), QStringLiteral("Локализация  СИ"));
    EXPECT_EQ(t.sg9().Cells(15, 0), QStringLiteral("Январь"));
    EXPECT_EQ(t.sg9().Cells(26, 0), QStringLiteral("Декабрь"));
    t.button("BtnOK")->click();
    EXPECT_EQ(t.sg9().ColCount(), 14);
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 6"));
    t.button("Button5")->click();
    EXPECT_EQ(t.sg9().Cells(14, 0), QStringLiteral("Статус"));
}

TEST(Schedule, PastYearIsRefusedAndTheCurrentYearPutBack)
{
    Schedule t;
    t.year()->setValue(2020);
    // A past year logs a beep and a message, then the spin box is set back to 2025, the fixture's
    // current year. The later year 2031 is taken silently.
    EXPECT_EQ(t.f.p.prompts.log, (QStringList{QStringLiteral("beep"), QStringLiteral("message: Нельзя планировать прошлое")}));
    EXPECT_EQ(t.year()->value(), 2025);
    t.f.p.prompts.log.clear();
    t.year()->setValue(2031);
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty());
}

TEST(Schedule, PressingCellsPicksRowsThatTheHideButtonRemovesFromTheViewOnly)
{
    Schedule t;
    t.w.resize(1400, 800);
    t.w.show();
    GridView *v = t.w.view(QStringLiteral("SG9"));
    t.year()->setValue(2025);
    t.button("Button4")->click();
    ASSERT_EQ(t.total(), QStringLiteral("Всего: 2"));
    const QString table = t.f.dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat");
    const QByteArray before = readBytes(table);

    // A press on a month cell keeps the hide button disabled and turns row select off so that the
    // cell can be edited. A press on column 2 of the same row does the opposite.
    t.wb->SG9MouseDown(Qt::LeftButton, v->cellRect(16, 1).center());
    EXPECT_FALSE(t.button("ButtonHideSellect")->isEnabled());
    EXPECT_FALSE(t.sg9().hasOption(StringGrid::goRowSelect));

    t.wb->SG9MouseDown(Qt::LeftButton, v->cellRect(2, 1).center());
    EXPECT_TRUE(t.button("ButtonHideSellect")->isEnabled());
    EXPECT_TRUE(t.sg9().hasOption(StringGrid::goRowSelect));
    t.sg9().setRow(1);
    t.button("ButtonHideSellect")->click();
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 1"));
    EXPECT_EQ(t.sg9().Cells(0, 1), QStringLiteral("ЦСМ Строка №1"));
    // Hiding removes the row from SG9 only: the table file's bytes are unchanged.
    EXPECT_EQ(readBytes(table), before);

    // The empty last row can be neither picked nor removed.
    EXPECT_TRUE(t.f.p.prompts.log.isEmpty());
    // After the hide, row 2 is the empty last row. Pressing it only logs the refusal, and hiding
    // it leaves 3 rows: the title, one instrument and the empty row.
    t.wb->SG9MouseDown(Qt::LeftButton, v->cellRect(2, 2).center());
    EXPECT_EQ(t.f.p.prompts.log, QStringList{QStringLiteral("message: Невозможно с этой строкой")});
    t.sg9().setRow(2);
    t.button("ButtonHideSellect")->click();
    EXPECT_EQ(t.sg9().RowCount(), 3);
}

TEST(Schedule, MonthCellsTakeTypedNotes)
{
    Schedule t;
    t.button("Button4")->click();
    // Only month cells open for editing; column 3 turns editing off again.
    t.sg9().selectCell(18, 1);
    EXPECT_TRUE(t.sg9().hasOption(StringGrid::goEditing));
    EXPECT_FALSE(t.sg9().hasOption(StringGrid::goRowSelect));
    t.sg9().selectCell(3, 1);
    EXPECT_FALSE(t.sg9().hasOption(StringGrid::goEditing));
}

TEST(Schedule, SortItemsMoveWholeRows)
{
    Schedule t;
    auto labels = [&] {
        QStringList out;
        for (int r = 1; r < t.sg9().RowCount() - 1; ++r)
            out.append(t.sg9().Cells(0, r) + QLatin1Char('|') + t.sg9().Cells(ColModel, r));
        return out;
    };
    // MenuItem11 orders the rows by label. MenuItem13 then reorders them by interval and end date,
    // and in both cases the total and the empty last row are kept.
    t.w.findChild<QAction *>(QStringLiteral("MenuItem11"))->trigger();
    EXPECT_EQ(labels(), (QStringList{
                            "Котельная (Расход газа)|ЭКМ-1",
                            "Котельная (Температура воды)|мп-100",
                            "ПРИБОРЫ КИП и А  СКЛАД Строка №1|МП-100",
                            "ПРИБОРЫ КИП и А  СКЛАД Строка №2|МВП-1",
                            "ПРИБОРЫ КИП и А в РЕМОНТ Строка №1|ТЛ-4",
                            "ЦСМ Строка №1|БАММ-1",
                        }));
    t.w.findChild<QAction *>(QStringLiteral("MenuItem13"))->trigger();
    // Interval first (no interval before "12"), then by end date.
    EXPECT_EQ(labels(), (QStringList{
                            "Котельная (Расход газа)|ЭКМ-1",
                            "ПРИБОРЫ КИП и А в РЕМОНТ Строка №1|ТЛ-4",
                            "ПРИБОРЫ КИП и А  СКЛАД Строка №1|МП-100",
                            "ПРИБОРЫ КИП и А  СКЛАД Строка №2|МВП-1",
                            "ЦСМ Строка №1|БАММ-1",
                            "Котельная (Температура воды)|мп-100",
                        }));
    EXPECT_EQ(t.total(), QStringLiteral("Всего: 6"));
    EXPECT_TRUE(t.sg9().rawLine(t.sg9().RowCount() - 1).isEmpty());
}

namespace {

// A whole base as a load leaves it: the lines point into one buffer that the grid keeps.
void loadWholeBase(StringGrid &sg7, const QList<QByteArray> &texts, int cols)
{
    // fromRawData does not copy, so every line is a view into storage. Passing storage to assign
    // lets the grid keep the buffer alive. The offset skips each line plus its '\n': after
    // "header" (6 bytes) the next line starts at 7.
    const QByteArray storage = texts.join('\n');
    std::vector<QByteArray> lines;
    qsizetype at = 0;
    for (const QByteArray &t : texts) {
        lines.push_back(QByteArray::fromRawData(storage.constData() + at, t.size()));
        at += t.size() + 1;
    }
    sg7.assign(std::move(lines), cols, 1, storage);
}

} // namespace

TEST(PlanningGridList, RowsPointIntoTheWholeBaseAndOutliveIt)
{
    // Rows of the labelled whole base: 15 cells, 14 cells, too few cells, and one edited since.
    auto row = [](const char *label, int cells) {
        // Builds a row of the given number of cells: the label first, "МП" in ColModel, the date
        // in ColD2, and each other cell holds its own index.
        QByteArray l = label;
        for (int c = 1; c < cells; ++c)
            l += c == ColModel ? QByteArray("\tМП") : c == ColD2 ? QByteArray("\t01.02.2025") : QByteArray("\t") + QByteArray::number(c);
        return l;
    };
    StringGrid sg7(15, 2), sg9(14, 2);
    loadWholeBase(sg7, {"header", row("a", 15), row("b", 14), row("c", 13), row("d", 15)}, 15);
    // Row "d" is edited after the load, so its cells no longer lie in the load buffer.
    sg7.setCells(0, 4, QStringLiteral("e"));

    // Each build here returns the number of rows it selected, not counting the title row and the
    // empty last row.
    ASSERT_EQ(PlanningGrid::build(sg7, sg9, PlanningGrid::Mode::List, "h", 2025, QDate(2025, 6, 1)), 4);
    int pointing = 0;
    for (int r = 0; r < sg9.RowCount(); ++r)
        pointing += sg7.inLoadBuffer(sg9.rawLine(r)) ? 1 : 0;
    // Only "a" (15 cells) and "b" (14) count, as the test's row comment says. "c" with 13 cells
    // and the edited "e" are copies, and so are the title and the empty row.
    EXPECT_EQ(pointing, 2); // the rows with every list cell in the buffer; the others are copies

    // The whole base is replaced with a new buffer, yet SG9 must still read the old cells.
    sg7.assign({QByteArray("other")}, 1, 0); // the whole base is built anew
    const QStringList expected = {"a", "b", "c", "e"};
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(sg9.Cells(0, r), expected[r - 1]);
        EXPECT_EQ(sg9.Cells(ColD2, r), QStringLiteral("01.02.2025"));
        // Thirteen tabs means 14 cells, so the 15-cell rows are cut and the 13-cell row is padded.
        EXPECT_EQ(sg9.rawLine(r).count('\t'), 13) << r; // exactly the list's 14 cells
    }
}

// Rows of every length the cell scan meets: exactly the list's 14 cells, fewer, more than a
// schedule's 27, each longer than one 32-byte block of the scan with the end date in a later
// block or at the very end of the line. Every mode cuts or pads a row to its columns.
TEST(PlanningGridBuild, RowsOfEveryLengthKeepTheirOwnCells)
{
    using Cells = QList<QByteArray>;
    // Cell 0 holds 40 bytes, so each line already spans more than one 32-byte block before the
    // type and date cells.
    auto row = [](int n, const QByteArray &type, const QByteArray &end) {
        Cells out;
        for (int c = 0; c < n; ++c)
            out.append(c == 0 ? QByteArray(40, 'a') : c == ColModel ? type : c == ColD2 ? end : "c" + QByteArray::number(c));
        return out;
    };
    auto cut = [](Cells cells, int n, int col = 0, const QByteArray &value = {}) {
        cells.resize(n);
        if (col > 0)
            cells[col] = value;
        return cells;
    };
    // badDate (31.02) and untyped appear in no mode's expected rows. undated is kept only by the
    // list and by Mode::WithoutVerification.
    const Cells exactly14 = row(14, "MP", "15.03.2025"), dateLast = row(13, "MP", "15.03.2025"),
                over27 = row(30, "MP", "15.03.2025"), undated = row(5, "MP", ""), badDate = row(13, "MP", "31.02.2025"),
                untyped = row(20, "", "");
    const QByteArray overdue = Cp1251::encode(u"Просрочен"), unverified = Cp1251::encode(u"Без поверки");
    // With FirstMonthCol 15, March is column 17, which matches the end date 15.03.2025.
    const int march = PlanningGrid::FirstMonthCol + 2, status = PlanningGrid::StatusCol;
    struct Case
    {
        PlanningGrid::Mode mode;
        QList<Cells> rows;
    };
    // In every case the expected rows are the SG7 rows cut or padded to the mode's width, with
    // only the mark or the status cell set.
    const Case cases[] = {
        {PlanningGrid::Mode::List, {exactly14, cut(dateLast, 14), cut(over27, 14), cut(undated, 14)}},
        {PlanningGrid::Mode::Due, {cut(exactly14, 27, march, " xxx"), cut(dateLast, 27, march, " xxx"), cut(over27, 27, march, " xxx")}},
        {PlanningGrid::Mode::Overdue, {cut(exactly14, 27, status, overdue), cut(dateLast, 27, status, overdue), cut(over27, 27, status, overdue)}},
        {PlanningGrid::Mode::WithoutVerification, {cut(undated, 27, status, unverified)}},
    };
    // SG9 starts at 14 columns; each build must resize it to columnsOf(mode), including going from
    // 27 back to 14 between cases.
    StringGrid sg7(30, 2), sg9(14, 2);
    loadWholeBase(sg7, {"header", exactly14.join('\t'), dateLast.join('\t'), over27.join('\t'), undated.join('\t'),
                        badDate.join('\t'), untyped.join('\t')},
                  30);
    for (const Case &c : cases) {
        const int mode = int(c.mode);
        ASSERT_EQ(PlanningGrid::build(sg7, sg9, c.mode, "h", 2025, QDate(2026, 6, 1)), c.rows.size()) << mode;
        // Two more than the selected rows: the title row and the empty last row.
        ASSERT_EQ(sg9.RowCount(), c.rows.size() + 2) << mode;
        EXPECT_EQ(sg9.ColCount(), PlanningGrid::columnsOf(c.mode));
        for (int r = 1; r <= c.rows.size(); ++r)
            EXPECT_EQ(sg9.rawLine(r), c.rows[r - 1].join('\t')) << mode << " row " << r;
        EXPECT_TRUE(sg9.rawLine(sg9.RowCount() - 1).isEmpty());
    }
}
