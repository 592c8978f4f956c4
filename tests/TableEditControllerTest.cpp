// Sorting, in-place editing, the remark box, the verification date editor and the control-check
// date, driven through the main window's controls.
#include "TestSupport.h"

#include "DateEdit.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "StringGrid.h"
#include "TableEditController.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Warehouse = QStringLiteral("Приборы КИП и А СКЛАД");

// A selected base whose warehouse holds five instruments (remarks on rows 1 and 2) and an open
// window over it.
class WindowEdits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh base from the temporary program, and everything below is written
        // into that directory.
        data = p.makeBase();
        // Row 0 holds the headers, rows 1 to 5 the instruments, and row 6 stays empty; the tests
        // press row 6 as the empty last row.
        StringGrid list(14, 7);
        list.setCells(ColNo, 0, QStringLiteral("№"));
        list.setCells(ColName, 0, QStringLiteral("Наименование СИ"));
        list.setCells(ColRemark, 0, QStringLiteral("Примечание"));
        const char *names[] = {"Термометр", "Манометр", "Барометр", "Вольтметр", "Амперметр"};
        for (int r = 1; r <= 5; ++r) {
            list.setCells(ColNo, r, QString::number(r));
            list.setCells(ColName, r, QString::fromUtf8(names[r - 1]));
            list.setCells(ColModel, r, QStringLiteral("Т-%1").arg(r));
            list.setCells(ColFaqN, r, QStringLiteral("F%1").arg(r));
        }
        // Only rows 1 and 2 carry remarks, so a copied remark can be told apart from an empty box,
        // and rows 3 to 5 start with empty remarks for the edit tests.
        list.setCells(ColRemark, 1, QStringLiteral("на щите"));
        list.setCells(ColRemark, 2, QStringLiteral("в цехе"));
        // Both files are written before the window is created, so that FormCreate finds this list
        // and these numbers.
        TableFile::SaveGridToFile(data + Warehouse + QStringLiteral(".dat"), list);
        // One factory number per CRLF line, matching ColFaqN of rows 1 to 5; the duplicate-number
        // test expects this file to be rewritten when a number changes.
        writeBytes(data + QStringLiteral("NumberFaq.bin"), crlfLines({"F1", "F2", "F3", "F4", "F5"}));

        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Counts the journal lines present once the window is up, so records() reports only
        // entries made by the test body.
        journalStart = fileLines(data + QStringLiteral("History.dat")).size();
    }
    void TearDown() override
    {
        // Nothing may stay open for the next test.
        if (w)
            w->hide();
    }

    // The name must be one the window knows, since the returned pointer is dereferenced without a
    // check.
    StringGrid &sg(const char *name) { return *w->grid(QString::fromLatin1(name)); }
    GridView &view(const char *name) { return *w->view(QString::fromLatin1(name)); }
    // A press followed by a release at the cell centre is a full click on the viewport. Going by
    // the tests, the middle button opens the in-place editor, and the left one selects a row and
    // copies its remark.
    void press(const char *grid, Qt::MouseButton button, int col, int row)
    {
        GridView &v = view(grid);
        const QPoint at = v.cellRect(col, row).center();
        QTest::mousePress(v.viewport(), button, {}, at);
        QTest::mouseRelease(v.viewport(), button, {}, at);
    }
    // The in-place editor of a grid, when one is shown.
    QLineEdit *editor(const char *grid) { return cellEditor(view(grid)); }
    // selectAll first, so the typed keys replace the editor's text instead of being appended to
    // it. The ASSERT only leaves this helper, not the calling test.
    void type(const char *grid, const QString &text)
    {
        QLineEdit *e = editor(grid);
        ASSERT_NE(e, nullptr);
        e->selectAll();
        typeKeys(e, text);
    }
    // Reads the table back from disk, not from the grid, so tests can tell what was written from
    // what is only shown. LoadGridFromFile returns false on success, so any other result gives
    // "<no file>". Example: saved(Warehouse, ColRemark, 3) before any edit gives an empty string.
    QString saved(const QString &table, int col, int row)
    {
        StringGrid g;
        if (TableFile::LoadGridFromFile(data + table + QStringLiteral(".dat"), g))
            return QStringLiteral("<no file>");
        return g.Cells(col, row);
    }
    // Keeps field 1 of each tab-separated journal line after journalStart; for a line "a\tb\tc"
    // that is "b".
    QStringList records() const
    {
        QStringList out;
        for (const QString &l : fileLines(data + QStringLiteral("History.dat")).mid(journalStart))
            out.append(l.section(QLatin1Char('\t'), 1, 1));
        return out;
    }
    QAction *action(const char *name) { return w->findChild<QAction *>(QString::fromLatin1(name)); }
    // The line edit that a row click fills and that sButton11 writes into the current row's
    // remark.
    QLineEdit *remarkBox() { return w->ctl<QLineEdit>(QStringLiteral("sEdit1")); }
    // Opens an object table, as opening it from the objects panel does.
    void openObject(const QString &name, const StringGrid &table)
    {
        // The tab caption is set to the table name before the load, and the object edits are saved
        // under that caption; when no object is open, the caption test expects nothing written.
        TableFile::SaveGridToFile(data + name + QStringLiteral(".dat"), table);
        w->PageC1()->setTabText(4, name);
        // Loads straight into SG5 without the panel's buttons. It then shows the view and switches
        // to tab 4, so the grid can take clicks.
        TableFile::LoadGridFromFile(data + name + QStringLiteral(".dat"), sg("SG5"));
        w->view(QStringLiteral("SG5"))->show();
        w->PageC1()->setCurrentIndex(4);
    }

    // The temporary program whose session flags, prompt log and queued answers the tests drive;
    // prompts.log records beeps, messages and errors in order.
    TempProgram p;
    QString data;
    // Held by pointer so that a test can destroy the window midway; TearDown then finds it null.
    std::unique_ptr<Form1> w;
    qsizetype journalStart = 0;
};

} // namespace

TEST_F(WindowEdits, MenuSortReordersAndSavesTheList)
{
    // Scrolled down first, so the last check shows that the sort brings the list back to its top.
    sg("SG1").setTopRow(4);
    // By name, the five instruments put Амперметр first and Термометр last, and ColNo is
    // renumbered from 1.
    action("S1_Name")->trigger();
    EXPECT_EQ(sg("SG1").Cells(ColName, 1), QStringLiteral("Амперметр"));
    EXPECT_EQ(sg("SG1").Cells(ColNo, 1), QStringLiteral("1"));
    EXPECT_EQ(saved(Warehouse, ColName, 1), QStringLiteral("Амперметр"));
    EXPECT_EQ(saved(Warehouse, ColName, 5), QStringLiteral("Термометр"));
    EXPECT_EQ(sg("SG1").TopRow(), 1);
    // A sort writes no journal entry.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(WindowEdits, ReadOnlyModeTurnsSortsAndEditsOff)
{
    // The flag changes after the window is built, so updateSortItems must run before the actions
    // reflect it.
    p.session.readOnlyRun = true;
    w->findChild<TableEditController *>()->updateSortItems();
    EXPECT_FALSE(action("S1_Name")->isEnabled());
    EXPECT_FALSE(action("S8_Remark")->isEnabled());
    // The file bytes are compared across a sort attempt, an edit attempt and a close, so none of
    // the three may write while read-only.
    const QByteArray before = readBytes(data + Warehouse + QStringLiteral(".dat"));
    action("S1_Name")->trigger();
    press("SG1", Qt::MiddleButton, ColRemark, 3);
    EXPECT_EQ(editor("SG1"), nullptr);
    EXPECT_FALSE(sg("SG1").hasOption(StringGrid::goEditing));
    w->close();
    EXPECT_EQ(readBytes(data + Warehouse + QStringLiteral(".dat")), before);

    // Clearing the flag and refreshing again re-enables the sort items.
    p.session.readOnlyRun = false;
    w->findChild<TableEditController *>()->updateSortItems();
    EXPECT_TRUE(action("S1_Name")->isEnabled());
}

TEST_F(WindowEdits, MiddleButtonEditIsSavedWhenAnotherCellIsChosen)
{
    // A middle press on the remark of row 3 opens the editor, turns goEditing on and moves the
    // current row there.
    press("SG1", Qt::MiddleButton, ColRemark, 3);
    EXPECT_TRUE(sg("SG1").hasOption(StringGrid::goEditing));
    EXPECT_EQ(sg("SG1").Row(), 3);
    type("SG1", QStringLiteral("снят"));
    EXPECT_EQ(sg("SG1").Cells(ColRemark, 3), QStringLiteral("снят")); // in the cell at once
    // The typed text is in the grid at once, but the file is written only when another cell is
    // chosen.
    EXPECT_EQ(saved(Warehouse, ColRemark, 3), QString());

    // A left press on another cell commits the edit, closes the editor and adds no journal entry.
    press("SG1", Qt::LeftButton, ColName, 5);
    EXPECT_EQ(saved(Warehouse, ColRemark, 3), QStringLiteral("снят"));
    EXPECT_FALSE(sg("SG1").hasOption(StringGrid::goEditing));
    EXPECT_EQ(editor("SG1"), nullptr);
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(WindowEdits, CharactersTheTableCannotHoldAreRefusedAsTheyAreTyped)
{
    press("SG1", Qt::MiddleButton, ColRemark, 3);
    type("SG1", QStringLiteral("Ø16"));
    // The refusal is queued, so the prompt log is filled only after the event loop runs.
    QCoreApplication::processEvents(); // the refusal is told once the keystroke is done
    EXPECT_EQ(p.prompts.log.filter(QStringLiteral("error: Знак \"Ø\" не может быть записан в базу")).size(), 1)
        << p.prompts.log.join('\n').toStdString();
    // Only the refused character is dropped: "Ø16" becomes "16" in both the editor and the cell.
    EXPECT_EQ(editor("SG1")->text(), QStringLiteral("16"));
    EXPECT_EQ(sg("SG1").Cells(ColRemark, 3), QStringLiteral("16"));

    press("SG1", Qt::LeftButton, ColName, 5);
    EXPECT_EQ(saved(Warehouse, ColRemark, 3), QStringLiteral("16"));
    // No '?' in the file, so no substitute character is written in place of one the file's
    // encoding lacks.
    EXPECT_FALSE(readBytes(data + Warehouse + QStringLiteral(".dat")).contains('?'));
}

TEST_F(WindowEdits, MiddlePressesThatOpenNoEditor)
{
    // The date column, the number column and the empty row 6 each refuse the in-place editor.
    for (const auto &[col, row] : {std::pair{ColD2, 2}, std::pair{ColNo, 2}, std::pair{ColName, 6}}) {
        press("SG1", Qt::MiddleButton, col, row);
        EXPECT_EQ(editor("SG1"), nullptr) << col << "," << row;
        EXPECT_FALSE(sg("SG1").hasOption(StringGrid::goEditing));
    }
}

TEST_F(WindowEdits, OpenEditIsSavedBeforeTheNextEditTabSwitchAndClose)
{
    press("SG1", Qt::MiddleButton, ColRemark, 3);
    type("SG1", QStringLiteral("первое"));
    // Opening a second edit commits the first one before moving the current row to 4.
    press("SG1", Qt::MiddleButton, ColRemark, 4);
    EXPECT_EQ(saved(Warehouse, ColRemark, 3), QStringLiteral("первое"));
    EXPECT_EQ(sg("SG1").Row(), 4);

    type("SG1", QStringLiteral("второе"));
    // A tab switch commits the open edit and turns editing off.
    w->PageC1()->setCurrentIndex(1);
    EXPECT_EQ(saved(Warehouse, ColRemark, 4), QStringLiteral("второе"));
    EXPECT_FALSE(sg("SG1").hasOption(StringGrid::goEditing));

    w->PageC1()->setCurrentIndex(0);
    press("SG1", Qt::MiddleButton, ColRemark, 5);
    type("SG1", QStringLiteral("третье"));
    // Closing the window commits the last open edit as well.
    w->close();
    EXPECT_EQ(saved(Warehouse, ColRemark, 5), QStringLiteral("третье"));
}

TEST_F(WindowEdits, NumberInUseIsRefusedAndTheCellKeepsItsNumber)
{
    press("SG1", Qt::MiddleButton, ColFaqN, 2);
    // F4 is row 4's number, so committing it must be refused.
    type("SG1", QStringLiteral("F4"));
    press("SG1", Qt::LeftButton, ColName, 5);
    // The refusal is a beep and then one message naming the number.
    EXPECT_EQ(p.prompts.log,
              QStringList({"beep", "message: Прибор с заводским номером F4\r\nуже имеется в базе"}));
    // The cell returns to F2 and the file keeps F2.
    EXPECT_EQ(sg("SG1").Cells(ColFaqN, 2), QStringLiteral("F2"));
    EXPECT_EQ(saved(Warehouse, ColFaqN, 2), QStringLiteral("F2"));

    press("SG1", Qt::MiddleButton, ColFaqN, 2);
    type("SG1", QStringLiteral("F22"));
    press("SG1", Qt::LeftButton, ColName, 5);
    EXPECT_EQ(saved(Warehouse, ColFaqN, 2), QStringLiteral("F22"));
    // A free number is accepted. In NumberFaq.bin the old F2 is removed and F22 is appended at the
    // end, giving F1, F3, F4, F5, F22.
    EXPECT_EQ(fileLines(data + QStringLiteral("NumberFaq.bin")), QStringList({"F1", "F3", "F4", "F5", "F22"}));
}

TEST_F(WindowEdits, ObjectEditEndsWhenTheScratchGridIsLoaded)
{
    StringGrid object(14, 4);
    object.setCells(ColName, 1, QStringLiteral("Манометр"));
    object.setCells(ColModel, 1, QStringLiteral("МП-100"));
    openObject(QStringLiteral("Котельная"), object);
    press("SG5", Qt::MiddleButton, ColModel, 1);
    type("SG5", QStringLiteral("МП-160"));
    // Loading the scratch grid SGTemp commits the edit still open in the object grid SG5.
    TableFile::LoadGridFromFile(data + Warehouse + QStringLiteral(".dat"), sg("SGTemp"));
    EXPECT_EQ(saved(QStringLiteral("Котельная"), ColModel, 1), QStringLiteral("МП-160"));
}

TEST_F(WindowEdits, RowClickFillsTheRemarkBoxAndTheButtonReplacesIt)
{
    EXPECT_EQ(remarkBox()->text(), QString()); // the last instrument loaded has no remark
    // A left click on row 2 copies that row's remark into the box.
    press("SG1", Qt::LeftButton, ColName, 2);
    EXPECT_EQ(remarkBox()->text(), QStringLiteral("в цехе"));
    press("SG1", Qt::LeftButton, ColName, 6); // the empty last row leaves the box alone
    EXPECT_EQ(remarkBox()->text(), QStringLiteral("в цехе"));

    press("SG1", Qt::LeftButton, ColName, 1);
    remarkBox()->setText(QStringLiteral("списать"));
    // Yes is queued for the confirmation that the remark button asks.
    p.prompts.answers = {Prompts::Yes};
    w->ctl<QAbstractButton>(QStringLiteral("sButton11"))->click();
    EXPECT_EQ(saved(Warehouse, ColRemark, 1), QStringLiteral("списать"));
    // The write journals two entries in this order: entering the editor, then the new remark.
    EXPECT_EQ(records(), QStringList({"Вход в редактор", "Новое примечание"}));
    EXPECT_EQ(remarkBox()->text(), QString());

    // "Нет" empties the box and resets the instrument editor's interval.
    w->ctl<QSpinBox>(QStringLiteral("sSpinEdit1"))->setValue(24);
    remarkBox()->setText(QStringLiteral("x"));
    w->ctl<QAbstractButton>(QStringLiteral("sButton11"))->click();
    EXPECT_EQ(remarkBox()->text(), QString());
    // 24 was set beforehand, so 12 here shows the reset. The remark written above stays as it was.
    EXPECT_EQ(w->ctl<QSpinBox>(QStringLiteral("sSpinEdit1"))->value(), 12);
    EXPECT_EQ(saved(Warehouse, ColRemark, 1), QStringLiteral("списать"));
}

// A click on the row that is already selected copies its remark again: a tab switch empties the
// box, and "Да" right after the click must not empty the remark.
TEST_F(WindowEdits, ClickOnTheSelectedRowCopiesItsRemarkAgain)
{
    press("SG1", Qt::LeftButton, ColName, 1);
    ASSERT_EQ(remarkBox()->text(), QStringLiteral("на щите"));
    QTabBar *bar = w->PageC1()->tabBar();
    // Tabs are switched with real clicks on the tab bar, as a user does it, rather than with
    // setCurrentIndex.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_EQ(w->PageC1()->currentIndex(), 0);
    ASSERT_EQ(remarkBox()->text(), QString()); // the switch emptied it
    ASSERT_EQ(sg("SG1").Row(), 1);

    // The row is already current, yet the click copies its remark again.
    press("SG1", Qt::LeftButton, ColModel, 1); // same row, another column
    EXPECT_EQ(remarkBox()->text(), QStringLiteral("на щите"));
    remarkBox()->clear();
    // Even a click on the very same cell copies the remark again after the box was cleared.
    press("SG1", Qt::LeftButton, ColModel, 1); // the very same cell
    EXPECT_EQ(remarkBox()->text(), QStringLiteral("на щите"));
    p.prompts.answers = {Prompts::Yes};
    w->ctl<QAbstractButton>(QStringLiteral("sButton11"))->click();
    // Yes right after the copy writes the same remark back, so it is not emptied.
    EXPECT_EQ(saved(Warehouse, ColRemark, 1), QStringLiteral("на щите"));

    // Still nothing from the empty last row, selected or not, nor from the right button.
    press("SG1", Qt::LeftButton, ColName, 6);
    // Pressing row 6 twice covers the case where the empty row is already selected.
    press("SG1", Qt::LeftButton, ColName, 6);
    EXPECT_EQ(remarkBox()->text(), QString());
    press("SG1", Qt::LeftButton, ColName, 2);
    remarkBox()->clear();
    // The right button copies nothing, even on a row with a remark.
    press("SG1", Qt::RightButton, ColName, 2);
    EXPECT_EQ(remarkBox()->text(), QString());
}

TEST_F(WindowEdits, VerificationDateOfAnObjectRowRecountsItsTable)
{
    StringGrid object(14, 4);
    object.setCells(ColName, 2, QStringLiteral("Манометр"));
    object.setCells(ColModel, 2, QStringLiteral("МП-100"));
    openObject(QStringLiteral("Котельная"), object);
    // QRect(x, y, w, h) selects column 1 of row 2, the object's row with an instrument.
    sg("SG5").setSelection(QRect(1, 2, 1, 1));
    auto *dateBox = w->ctl<DateEdit>(QStringLiteral("sDateEdit2"));
    auto *interval = w->ctl<QSpinBox>(QStringLiteral("sSpinEdit2"));
    // 31 January plus an interval of 1 month is expected to give 29.02.2024, the last day of a
    // leap February.
    dateBox->setDate(QDate(2024, 1, 31));
    interval->setValue(1);
    w->ctl<QAbstractButton>(QStringLiteral("sButton10"))->click();

    EXPECT_EQ(sg("SG5").Cells(ColD2, 2), QStringLiteral("29.02.2024"));
    EXPECT_EQ(saved(QStringLiteral("Котельная"), ColD2, 2), QStringLiteral("29.02.2024"));
    EXPECT_EQ(records(), QStringList{"Нов. дата поверки"});
    // After the write the date box is emptied and the interval goes back to 12, and the journal
    // gets one entry.
    EXPECT_TRUE(dateBox->isEmpty());
    EXPECT_EQ(interval->value(), 12);
    EXPECT_EQ(w->ctl<QLineEdit>(QStringLiteral("Edit12"))->text(), QStringLiteral("1")); // finished on 15.03.2024

    // Interval 0 empties the date box at once.
    dateBox->setDate(QDate(2024, 1, 31));
    // Setting the interval to 0 clears the date box without any button press.
    interval->setValue(0);
    EXPECT_TRUE(dateBox->isEmpty());
}

TEST_F(WindowEdits, ControlCheckDateAddsTheRemarkOnlyWhenPicked)
{
    // The control list holds one gauge. The object row below shares its name and scale, and the
    // expected remark is built from the control row's model, number, scale and class.
    StringGrid controls(14, 3);
    controls.setCells(ColName, 1, QStringLiteral("Манометр"));
    controls.setCells(ColModel, 1, QStringLiteral("МО-11202"));
    controls.setCells(ColFaqN, 1, QStringLiteral("77"));
    controls.setCells(ColTechAttr, 1, QStringLiteral("0-10 кгс/см2"));
    controls.setCells(ColKlass, 1, QStringLiteral("0,4"));
    TableFile::SaveGridToFile(data + QStringLiteral("Контрольные манометры.dat"), controls);
    StringGrid object(14, 4);
    object.setCells(ColName, 1, QStringLiteral("Манометр"));
    object.setCells(ColTechAttr, 1, QStringLiteral("0-10 кгс/см2"));
    openObject(QStringLiteral("Котельная"), object);
    sg("SG5").setSelection(QRect(1, 1, 1, 1));

    auto *checkDate = w->ctl<DateEdit>(QStringLiteral("sDateEdit3"));
    checkDate->show();
    // Opening and then closing the calendar without picking a day writes no remark.
    checkDate->showCalendar();
    checkDate->closeCalendar();
    EXPECT_EQ(sg("SG5").Cells(ColRemark, 1), QString());

    checkDate->showCalendar();
    // Emitting clicked on the calendar stands for a user picking that day.
    emit checkDate->findChild<QCalendarWidget *>()->clicked(QDate(2024, 3, 15));
    // The trailing space lets repeated checks follow one another in the same remark.
    const QString done = QStringLiteral("КП вып: 15.03.2024 (МО-11202, №77, Шкала 0-10 кгс/см2, Кл. 0,4) ");
    EXPECT_EQ(sg("SG5").Cells(ColRemark, 1), done);
    EXPECT_EQ(saved(QStringLiteral("Котельная"), ColRemark, 1), done);

    // The same day picked again is a check of its own.
    checkDate->showCalendar();
    emit checkDate->findChild<QCalendarWidget *>()->clicked(QDate(2024, 3, 15));
    // Picking the same day again appends a second check instead of being skipped.
    EXPECT_EQ(sg("SG5").Cells(ColRemark, 1), done + done);
}

// A date typed into the control-check box and finished with Enter, or by leaving the box, is a
// check like a picked one, told once; a remark the table cannot hold is refused and not written.
TEST_F(WindowEdits, TypedControlCheckDateRunsTheCheck)
{
    StringGrid controls(14, 3);
    controls.setCells(ColName, 1, QStringLiteral("Манометр"));
    controls.setCells(ColModel, 1, QStringLiteral("МО-11202"));
    controls.setCells(ColFaqN, 1, QStringLiteral("77"));
    controls.setCells(ColTechAttr, 1, QStringLiteral("0-10 кгс/см2"));
    controls.setCells(ColKlass, 1, QStringLiteral("0,4"));
    TableFile::SaveGridToFile(data + QStringLiteral("Контрольные манометры.dat"), controls);
    StringGrid object(14, 4);
    for (int r : {1, 2, 3}) {
        object.setCells(ColName, r, QStringLiteral("Манометр"));
        object.setCells(ColTechAttr, r, QStringLiteral("0-10 кгс/см2"));
    }
    openObject(QStringLiteral("Котельная"), object);
    auto *checkDate = w->ctl<DateEdit>(QStringLiteral("sDateEdit3"));
    checkDate->show();
    auto *typing = checkDate->findChild<QLineEdit *>();
    // Typing "10122026" is expected to give 10.12.2026 in the remark.
    const QString done = QStringLiteral("КП вып: 10.12.2026 (МО-11202, №77, Шкала 0-10 кгс/см2, Кл. 0,4) ");

    const struct
    {
        int row;
        const char *box;
        // remark is the expected prefix before the check text, or null when the box text must be
        // refused.
        bool enter; // or the focus leaves the box
        const char *remark;
    } checks[] = {
        {1, "", true, ""}, {2, "", false, ""},
        {3, "давление 6 кгс/см²", true, nullptr}, // the box starts the remark of an empty one
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.row);
        sg("SG5").setSelection(QRect(1, c.row, 1, 1));
        // The box text becomes the start of the remark; row 3's "²" is not in Windows-1251, so
        // that remark is refused.
        remarkBox()->setText(QString::fromUtf8(c.box));
        p.prompts.log.clear();
        const QString before = saved(QStringLiteral("Котельная"), ColRemark, c.row);
        // The date is cleared first, so each row types a fresh date instead of repeating an
        // unchanged one.
        checkDate->setDate(QDate());
        typing->setFocus();
        typeKeys(typing, QStringLiteral("10122026"));
        if (c.enter)
            QTest::keyClick(typing, Qt::Key_Return);
        // Moving the focus finishes rows that used no Enter. For rows that did press Enter, it
        // shows that the later focus loss does not run the check a second time, since the log
        // stays empty and done appears once.
        remarkBox()->setFocus();
        QApplication::processEvents();
        if (c.remark) {
            EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
            // Rows 1 and 2 have an empty box, so their saved remark is exactly done.
            EXPECT_EQ(saved(QStringLiteral("Котельная"), ColRemark, c.row), QString::fromUtf8(c.remark) + done);
        } else {
            EXPECT_EQ(p.prompts.log, QStringList(QStringLiteral(
                                         "error: Знак \"²\" не может быть записан в базу: в кодировке её файлов "
                                         "(Windows-1251) его нет.\rЗамените его другим и повторите.")));
            // On refusal the file, the cell and the box all keep what they had.
            EXPECT_EQ(saved(QStringLiteral("Котельная"), ColRemark, c.row), before);
            EXPECT_EQ(sg("SG5").Cells(ColRemark, c.row), before);
            EXPECT_EQ(remarkBox()->text(), QString::fromUtf8(c.box));
        }
    }
}

// The objects and organisations menus show their panel with nothing open: an edit still open in
// the table shown goes to its file first.
TEST_F(WindowEdits, OpenEditIsSavedWhenItsTablesMenuIsChosen)
{
    // These lists name the tables offered by the objects and organisations panels.
    writeBytes(data + QStringLiteral("Object.bin"), crlfLines({"Котельная"}));
    writeBytes(data + QStringLiteral("Vneshka.bin"), crlfLines({"ЦСМ"}));
    StringGrid table(14, 3);
    table.setCells(ColName, 1, QStringLiteral("Манометр"));
    table.setCells(ColModel, 1, QStringLiteral("МП-100"));
    for (const char *name : {"Котельная", "ЦСМ"})
        TableFile::SaveGridToFile(data + QString::fromUtf8(name) + QStringLiteral(".dat"), table);
    const struct
    {
        // Each entry gives the menu action, its table chooser, its load button, the grid the table
        // opens in, and the table name.
        const char *menu, *chooser, *open, *grid, *table;
    } menus[] = {{"N1", "CmBox0", "BtnLoad", "SG5", "Котельная"}, {"D1", "CmBox_VS", "BtnLoad_VS", "SG8", "ЦСМ"}};
    for (const auto &m : menus) {
        SCOPED_TRACE(m.menu);
        action(m.menu)->trigger();
        auto *chooser = w->ctl<QComboBox>(QString::fromLatin1(m.chooser));
        chooser->addItem(QString::fromUtf8(m.table));
        chooser->setCurrentText(QString::fromUtf8(m.table));
        w->ctl<QAbstractButton>(QString::fromLatin1(m.open))->click();
        // Checks that the page shown holds the expected grid before editing it.
        ASSERT_EQ(w->PageC1()->currentWidget()->findChild<GridView *>(QString::fromLatin1(m.grid)), &view(m.grid));
        press(m.grid, Qt::MiddleButton, ColRemark, 1);
        type(m.grid, QStringLiteral("на щите"));

        // Choosing the same menu again, with the edit open, must commit it to that table's file.
        action(m.menu)->trigger();
        EXPECT_EQ(saved(QString::fromUtf8(m.table), ColRemark, 1), QStringLiteral("на щите"));
        EXPECT_FALSE(sg(m.grid).hasOption(StringGrid::goEditing));
    }
}

TEST_F(WindowEdits, LoadingATableWithTheHandlersWiredTriggersNoClickOrEdit)
{
    // A load fires the select-cell and click events of every cell it fills. The handlers must
    // not take them for clicks or edits: no remark shown, the current cell moves once (to the
    // last line), no cell rewritten, one model reset per load. What the load costs is measured in bench/.
    QByteArray bytes = "header\r\n";
    // 50 data lines of 14 tab-separated fields after a header give 51 rows.
    for (int r = 1; r <= 50; ++r)
        bytes += QByteArray::number(r) + "\tA\tB\tC\tD\tE\tF\tG\tH\tI\tJ\tK\tL\tM\r\n";
    writeBytes(data + QStringLiteral("big.dat"), bytes);
    QSignalSpy remarks(remarkBox(), &QLineEdit::textChanged);
    // Both the list grid and the scratch grid must stay quiet on load.
    for (const char *name : {"SG1", "SGTemp"}) {
        SCOPED_TRACE(name);
        StringGrid &g = sg(name);
        QSignalSpy resets(&g, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&g, &QAbstractItemModel::dataChanged);
        QSignalSpy moves(&g, &StringGrid::currentCellChanged);
        // LoadGridFromFile returns false on success.
        ASSERT_FALSE(TableFile::LoadGridFromFile(data + QStringLiteral("big.dat"), g));
        EXPECT_EQ(g.RowCount(), 51);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(moves.count(), 1); // the walk's end: the last line
        // Row 50 is the last of rows 0 to 50.
        EXPECT_EQ(g.Row(), 50);
    }
    // The remark box never changed during either load.
    EXPECT_EQ(remarks.count(), 0);
    EXPECT_EQ(remarkBox()->text(), QString());
}

TEST_F(WindowEdits, WithoutAnOpenObjectNothingIsWrittenUnderTheTabCaption)
{
    w->PageC1()->setCurrentIndex(4); // "ОБЪЕКТЫ": no object open
    remarkBox()->setText(QStringLiteral("x"));
    p.prompts.answers = {Prompts::Yes};
    // Yes is queued, yet neither the remark nor the date button may write anything.
    w->ctl<QAbstractButton>(QStringLiteral("sButton11"))->click();
    EXPECT_EQ(remarkBox()->text(), QString());
    w->ctl<DateEdit>(QStringLiteral("sDateEdit2"))->setDate(QDate(2024, 1, 31));
    w->ctl<QAbstractButton>(QStringLiteral("sButton10"))->click();
    w->view(QStringLiteral("SG5"))->show();
    press("SG5", Qt::MiddleButton, ColName, 1);
    EXPECT_EQ(editor("SG5"), nullptr);
    // No file is created under the tab caption, and the journal stays empty.
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("ОБЪЕКТЫ.dat")));
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(WindowEdits, ParameterNameIsSavedWhenTheFocusLeavesTheColumn)
{
    StringGrid object(14, 4);
    openObject(QStringLiteral("Котельная"), object);
    // Parameter names live in the object's name with "C.dat" appended, one name per line, and load
    // into SG5C.
    const QString names = data + QStringLiteral("КотельнаяC.dat");
    writeBytes(names, crlfLines({"Параметр", "Давление", "Уровень", "Расход"}));
    TableFile::LoadGridFromFile(names, sg("SG5C"));
    view("SG5C").show();
    // Column 0, row 2 is the line "Уровень".
    press("SG5C", Qt::MiddleButton, 0, 2);
    type("SG5C", QStringLiteral("Уровень воды"));
    QApplication::processEvents();
    // While the focus stays in the column, the file still holds the old name.
    EXPECT_EQ(readBytes(names), crlfLines({"Параметр", "Давление", "Уровень", "Расход"}));

    // The focus leaving the column writes the edited name into the file.
    remarkBox()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(readBytes(names), crlfLines({"Параметр", "Давление", "Уровень воды", "Расход"}));
    EXPECT_TRUE(sg("SG5C").hasOption(StringGrid::goEditing)); // typing opens the editor again

    // The window may go away with the focus in the column: nothing of ours runs half-destroyed.
    view("SG5C").setFocus();
    // Destroying the window while the focus is in SG5C must not run handlers on a half-destroyed
    // window.
    w.reset();
}

TEST_F(WindowEdits, OpeningAnotherObjectSavesTheOpenEditFirst)
{
    StringGrid object(14, 4);
    object.setCells(ColName, 1, QStringLiteral("Манометр"));
    TableFile::SaveGridToFile(data + QStringLiteral("Насосная.dat"), object);
    TextLines::write(data + QStringLiteral("Object.bin"), {QStringLiteral("Котельная"), QStringLiteral("Насосная")});
    openObject(QStringLiteral("Котельная"), object);
    press("SG5", Qt::MiddleButton, ColName, 1);
    type("SG5", QStringLiteral("Термометр"));

    auto *box = w->ctl<QComboBox>(QStringLiteral("CmBox0"));
    box->addItem(QStringLiteral("Насосная"));
    box->setCurrentText(QStringLiteral("Насосная"));
    // Loading Насосная commits the open edit to Котельная first, leaves Насосная's file as it was
    // and renames tab 4.
    w->ctl<QAbstractButton>(QStringLiteral("BtnLoad"))->click();
    EXPECT_EQ(saved(QStringLiteral("Котельная"), ColName, 1), QStringLiteral("Термометр"));
    EXPECT_EQ(saved(QStringLiteral("Насосная"), ColName, 1), QStringLiteral("Манометр"));
    EXPECT_EQ(w->PageC1()->tabText(4), QStringLiteral("Насосная"));
}

// No load puts a remark into the remark box, on the page shown or behind it: the box holds what
// the user typed or copied by a click on a row, and nothing after the start.
TEST(LoadedTable, LoadsLeaveTheRemarkBoxAsTheUserLeftIt)
{
    // Builds one line of 14 tab-separated fields: number, name, model Т-1, ten empty fields and
    // the remark last.
    auto row = [](const char *no, const char *name, const char *remark) {
        return QStringLiteral("%1\t%2\tТ-1\t\t\t\t\t\t\t\t\t\t\t%3").arg(QString::fromUtf8(no), QString::fromUtf8(name),
                                                                       QString::fromUtf8(remark));
    };
    TempProgram p;
    const QString data = p.makeBase();
    // Every table written here carries remarks, so a load that copied one into the box would show.
    writeBytes(data + Warehouse + QStringLiteral(".dat"),
               crlfLines({InstrumentHeader, row("1", "Манометр", "на щите"), row("2", "Термометр", "у окна"), EmptyRow}));
    writeBytes(data + QStringLiteral("Приборы КИП и А в ПОВЕРКУ.dat"),
               crlfLines({InstrumentHeader, row("1", "Барометр", "в поверке"), EmptyRow}));
    writeBytes(data + QStringLiteral("Object.bin"), crlfLines({"Котельная", "Насосная"}));
    writeBytes(data + QStringLiteral("Котельная.dat"),
               crlfLines({InstrumentHeader, row("", "Датчик", "поз. 1"), row("", "", "поз. 2")}));
    writeBytes(data + QStringLiteral("Насосная.dat"), crlfLines({InstrumentHeader}));
    writeBytes(data + QStringLiteral("Vneshka.bin"), crlfLines({"ЦСМ"}));
    writeBytes(data + QStringLiteral("ЦСМ.dat"), crlfLines({InstrumentHeader, row("1", "Вольтметр", "в ЦСМ"), EmptyRow}));
    Form1 w(p.session);
    w.FormCreate();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto *box = w.ctl<QLineEdit>(QStringLiteral("sEdit1"));
    EXPECT_EQ(box->text(), QString()) << "neither the warehouse's last remark nor the list's behind it";

    const struct
    {
        const char *menu, *chooser, *open, *table;
    } opened[] = {
        {"N1", "CmBox0", "BtnLoad", "Котельная"}, // every position of an object is served
        {"N1", "CmBox0", "BtnLoad", "Насосная"},  // a header alone serves no row
        {"D1", "CmBox_VS", "BtnLoad_VS", "ЦСМ"},  // a list of the organisation
    };
    for (const auto &o : opened) {
        w.findChild<QAction *>(QString::fromLatin1(o.menu))->trigger();
        // The box gets a known text before each load, to detect any overwrite.
        box->setText(QStringLiteral("прежнее"));
        w.ctl<QComboBox>(QString::fromLatin1(o.chooser))->setCurrentText(QString::fromUtf8(o.table));
        w.ctl<QAbstractButton>(QString::fromLatin1(o.open))->click();
        EXPECT_EQ(box->text(), QStringLiteral("прежнее")) << o.table;
    }
    // A sort rewrites and shows the warehouse anew, and leaves the box as well.
    w.PageC1()->setCurrentIndex(0);
    EXPECT_EQ(box->text(), QString()); // the tab switch empties it
    for (const char *item : {"S1_Name", "S1_Remark"}) {
        // Both sort items rewrite and reshow the warehouse and must leave the empty box as it is.
        w.findChild<QAction *>(QString::fromLatin1(item))->trigger();
        EXPECT_EQ(box->text(), QString()) << item;
    }
}

// The load ends with the current row on its last line: right after the start the edit and remark
// commands change nothing (the empty last row), whatever the box holds, and a row clicked keeps
// its own remark.
TEST(LoadedTable, RemarkBoxAndCurrentRowAgree)
{
    TempProgram p;
    const QString data = p.makeBase();
    const QString file = data + Warehouse + QStringLiteral(".dat");
    // Row 2's remark is the same text the box is given below, and both rows have class 1,5.
    writeBytes(file, crlfLines({InstrumentHeader,
                                QStringLiteral("1\tМанометр\tМП-100\tF1\t\t\t0-10\t\t1,5\t2020\t\t\t\tПроверить"),
                                QStringLiteral("2\tМанометр\tМП-160\tF2\t\t\t0-16\t\t1,5\t2021\t\t\t\t"
                                               "КП план: 15.09.2024.  В работе"),
                                EmptyRow}));
    Form1 w(p.session);
    w.FormCreate();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    StringGrid *sg1 = w.grid(QStringLiteral("SG1"));
    auto *box = w.ctl<QLineEdit>(QStringLiteral("sEdit1"));
    // After start the current row is the empty last row, 3.
    EXPECT_EQ(sg1->Row(), sg1->RowCount() - 1); // the empty last row
    EXPECT_EQ(box->text(), QString());
    EXPECT_EQ(sg1->TopRow(), 1); // the list still shows its first rows
    auto savedRows = [&file] {
        StringGrid saved;
        // An empty list on a failed load makes the size assertion below fail.
        if (TableFile::LoadGridFromFile(file, saved))
            return QStringList();
        return QStringList{saved.rowCells(1).join(QLatin1Char('|')), saved.rowCells(2).join(QLatin1Char('|'))};
    };
    const QStringList before = savedRows();
    ASSERT_EQ(before.size(), 2);

    // Class 1,0 differs from the 1,5 of rows 1 and 2, so any edit landing on them would change the
    // saved rows.
    w.ctl<QComboBox>(QStringLiteral("CmbKlass"))->setEditText(QStringLiteral("1,0"));
    for (const char *button : {"BtnEdit", "sButton11"}) {
        SCOPED_TRACE(button);
        // Two Yes answers are queued so that every confirmation is accepted; a refusal then cannot
        // hide a write.
        p.prompts.answers = {Prompts::Yes, Prompts::Yes};
        box->setText(QStringLiteral("КП план: 15.09.2024.  В работе"));
        w.ctl<QAbstractButton>(QString::fromLatin1(button))->click();
        EXPECT_EQ(savedRows(), before);
    }

    // A click into row 1 brings its own remark, and an edit keeps it.
    GridView *v = w.view(QStringLiteral("SG1"));
    // A click moves the current row to 1 and brings that row's own remark into the box.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->cellRect(ColName, 1).center());
    EXPECT_EQ(sg1->Row(), 1);
    EXPECT_EQ(box->text(), QStringLiteral("Проверить"));
    p.prompts.answers = {Prompts::Yes};
    w.ctl<QComboBox>(QStringLiteral("CmbKlass"))->setEditText(QStringLiteral("1,0"));
    w.ctl<QAbstractButton>(QStringLiteral("BtnEdit"))->click();
    StringGrid saved;
    ASSERT_FALSE(TableFile::LoadGridFromFile(file, saved));
    // Row 1 takes the new class and keeps its remark, and row 2 keeps its own remark.
    EXPECT_EQ(saved.Cells(ColKlass, 1), QStringLiteral("1,0"));
    EXPECT_EQ(saved.Cells(ColRemark, 1), QStringLiteral("Проверить"));
    EXPECT_EQ(saved.Cells(ColRemark, 2), QStringLiteral("КП план: 15.09.2024.  В работе"));
}
