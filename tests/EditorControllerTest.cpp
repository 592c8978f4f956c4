/*
 * Drives the main window's instrument editor through its widgets and checks both what the window
 * shows and what lands in the base's files. EditorWindow writes a base with a warehouse table, a
 * write-off table, factory and inventory number registries and a name catalogue. It then creates
 * Form1, runs FormCreate and finds the EditorController child by object name. Each test fills
 * boxes and edits, clicks buttons or calls controller slots, and compares grid cells, file bytes,
 * counters, journal records and the prompt log. Answers placed in p.prompts.answers are set before
 * commands that ask. Tests that click cells or type keys first show the window and wait until it
 * is exposed.
 */
#include "EditorFixture.h"

#include "DateEdit.h"
#include "EditorController.h"
#include "FileTransaction.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "NumberRegistry.h"
#include "ReadOnlyGuard.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QApplication>
#include <QClipboard>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString Warehouse = QStringLiteral("Приборы КИП и А СКЛАД.dat");
const QString WriteOff = QStringLiteral("Приборы КИП и А на СПИСАНИЕ.dat");
const QString Thermometer = QStringLiteral("1|Термометр|ТТЖ|T-1|I-1||0-100|1|1|2019|12|10.01.2024|10.01.2025|");
const QString Manometer = QStringLiteral("1|Манометр|МП-100|M-2|I-2||0-10|0,1|1,5|2020|12|01.03.2023|01.03.2024|");

// The main window on a selected base with one thermometer in the warehouse and one manometer
// on the write-off list.
class EditorWindow
{
public:
    // Every file is written before Form1 exists because FormCreate loads the tables and
    // catalogues. The name catalogue is unsorted on disk so the startup test can see the box sort
    // it. readerMode adds an empty Reader.txt beside the program, which the read-only test needs
    // to start without edit rights.
    explicit EditorWindow(bool readerMode = false, const QStringList &warehouse = {Thermometer})
    {
        dbf = p.makeBase();
        writeBytes(dbf + Warehouse, ListFixture::tableBytes(warehouse));
        writeBytes(dbf + WriteOff, ListFixture::tableBytes({Manometer}));
        // Both registries list the numbers of the two stored instruments, warehouse and write-off
        // alike, so adds, edits and deletes can be checked against them.
        writeBytes(dbf + NumberRegistry::factoryFile(), crlfLines({"T-1", "M-2"}));
        writeBytes(dbf + NumberRegistry::inventoryFile(), crlfLines({"I-1", "I-2"}));
        writeBytes(dbf + QStringLiteral("Name.bin"), crlfLines({"яблоко", "Аист", "бор"}));
        if (readerMode)
            writeBytes(p.path(QStringLiteral("Reader.txt")), {});
        w = std::make_unique<Form1>(p.session);
        w->setTextWidth(sevenPerByte);
        w->resize(1251, 688);
        w->FormCreate();
        // Whatever startup reported is dropped, so each test's log holds only the prompts of its
        // own actions.
        p.prompts.log.clear();
        // Stays null if no child carries that object name; the startup test asserts that one does.
        editor = w->findChild<EditorController *>(QStringLiteral("EditorController"));
    }

    // Each accessor looks the control up by object name on every call rather than keeping a
    // pointer.
    QComboBox *box(const char *name) const { return w->ctl<QComboBox>(QString::fromLatin1(name)); }
    QLineEdit *edit(const char *name) const { return w->ctl<QLineEdit>(QString::fromLatin1(name)); }
    QSpinBox *interval() const { return w->ctl<QSpinBox>(QStringLiteral("sSpinEdit1")); }
    DateEdit *date() const { return w->ctl<DateEdit>(QStringLiteral("sDateEdit1")); }
    QPushButton *button(const char *name) const { return w->ctl<QPushButton>(QString::fromLatin1(name)); }
    QString counter(const char *name) const { return edit(name)->text(); }
    // Lists the box's entries in their shown order, which the tests compare to check sorting.
    QStringList items(const char *name) const
    {
        QStringList out;
        for (int i = 0; i < box(name)->count(); ++i)
            out.append(box(name)->itemText(i));
        return out;
    }
    // Reads History.dat, drops its first line and turns tabs into bars, so records compare
    // directly with pipe-form rows prefixed by Stamp and an action word.
    QStringList journal() const
    {
        QStringList r = fileLines(dbf + QStringLiteral("History.dat"));
        r.removeFirst();
        for (QString &l : r)
            l = ListFixture::piped(l);
        return r;
    }

    TempProgram p;
    QString dbf;
    std::unique_ptr<Form1> w;
    EditorController *editor = nullptr;
};

TEST(EditorWindow, StartUpFillsCatalogueBoxesInAlphabeticalOrder)
{
    EditorWindow e;
    ASSERT_NE(e.editor, nullptr);
    // The catalogue is shown sorted: Аист, бор, яблоко from the stored яблоко, Аист, бор. The
    // boxes start empty rather than on the first entry.
    EXPECT_EQ(e.items("CmbName"), QStringList({"Аист", "бор", "яблоко"}));
    EXPECT_EQ(e.box("CmbName")->currentText(), QString());
    EXPECT_EQ(e.box("CmbKlass")->currentText(), QString());
    // Interval 12 and an empty date are the editor's starting values, the same ones the clear
    // button restores.
    EXPECT_EQ(e.interval()->value(), 12);
    EXPECT_TRUE(e.date()->isEmpty());
    // sPanel6 is enabled here, with a base and no Reader.txt, and disabled in the reader-mode and
    // no-base tests.
    EXPECT_TRUE(e.w->ctl(QStringLiteral("sPanel6"))->isEnabled());
}

TEST(EditorWindow, AddButtonAddsCountsAndKeepsTheSeriesFields)
{
    EditorWindow e;
    // Another page is made current first so the check below can see the add switch to TS1.
    e.w->PageC1()->setCurrentIndex(2);
    e.box("CmbName")->setEditText(QStringLiteral("Датчик"));
    e.box("CmbModel")->setEditText(QStringLiteral("АИР-20"));
    e.box("CmbTechAttr")->setEditText(QStringLiteral("0-1 МПа"));
    e.box("CmbKlass")->setEditText(QStringLiteral("0,5"));
    e.box("CmbYear")->setEditText(QStringLiteral("2022"));
    e.edit("Edit2")->setText(QStringLiteral("D-7"));
    e.edit("sEdit4")->setText(QStringLiteral("-"));
    e.date()->setDate(QDate(2024, 3, 1));
    e.interval()->setValue(1);
    e.edit("sEdit1")->setText(QStringLiteral("у Петрова"));
    // Read before the add so the rise can be measured as exactly one.
    const int before = e.w->memSumm();

    e.button("BtnAdd")->click();

    // Expected stored row: number 2 follows the one existing row. The due date is 01.03.2024 plus
    // the 1-month interval, 01.04.2024. The inventory, state-register and scale-division columns
    // come out empty.
    const QString row = QStringLiteral("2|Датчик|АИР-20|D-7|||0-1 МПа||0,5|2022|1|01.03.2024|01.04.2024|у Петрова");
    EXPECT_EQ(e.w->PageC1()->currentWidget(), e.w->ctl(QStringLiteral("TS1")));
    StringGrid *sg1 = e.w->grid(QStringLiteral("SG1"));
    EXPECT_EQ(sg1->rowCells(2).join('|'), row);
    // The grid's current row moves to the new instrument.
    EXPECT_EQ(sg1->Row(), 2);
    // The whole table file is rewritten as header, both rows and the trailing empty row.
    EXPECT_EQ(readBytes(e.dbf + Warehouse), ListFixture::tableBytes({Thermometer, row}));
    EXPECT_EQ(e.w->memSumm(), before + 1);
    EXPECT_EQ(e.counter("Edit34"), QStringLiteral("1")); // the thermometer
    EXPECT_EQ(e.counter("Edit1"), QStringLiteral("1"));  // the new one expires within 30 days
    EXPECT_EQ(fileLines(e.dbf + NumberRegistry::factoryFile()), QStringList({"T-1", "M-2", "D-7"}));
    // The add's record is the second one. Its fields are the row without the leading number, which
    // section('|', 1) cuts off.
    EXPECT_EQ(e.journal().value(1), Stamp + "|Добавлен|" + row.section('|', 1));
    // One message carries name, model and technical data on separate CRLF lines plus the catalogue
    // notice; nothing else is logged for the add.
    EXPECT_EQ(e.p.prompts.log,
              QStringList({"message: Датчик\r\nАИР-20\r\n0-1 МПа\r\nДобавлен в базу\r\nКаталог параметров обновлён"}));
    // The numbers go, the series fields and the verification data stay; the box lists the new name.
    EXPECT_EQ(e.edit("Edit2")->text(), QString());
    EXPECT_EQ(e.edit("sEdit4")->text(), QStringLiteral("-"));
    EXPECT_EQ(e.box("CmbName")->currentText(), QStringLiteral("Датчик"));
    // Датчик sorts between бор and яблоко, which only a case-blind comparison gives, since Д
    // precedes б in code order.
    EXPECT_EQ(e.items("CmbName"), QStringList({"Аист", "бор", "Датчик", "яблоко"}));
    // No year catalogue was written at setup, so 2022, taken from the add, is its only entry.
    EXPECT_EQ(e.items("CmbYear"), QStringList({"2022"}));
    EXPECT_EQ(e.date()->date(), QDate(2024, 3, 1));
    EXPECT_EQ(e.interval()->value(), 1);
    EXPECT_EQ(e.edit("sEdit1")->text(), QStringLiteral("у Петрова"));
}

// The remark box holds only what the user typed or copied by a click on a row: an add right after
// the start, with no row clicked and nothing typed, stores no remark, however the warehouse's last
// instrument is remarked, and so does every further add of the run.
TEST(EditorWindow, AddStoresOnlyTheRemarkTypedOrCopiedByAClick)
{
    // The planned manometer sits in grid row 2 behind the thermometer, its remark in ColRemark.
    const QString planned = QStringLiteral("2|Манометр|МП-100|M-3|I-3||0-10|0,1|1,5|2020|12|18.12.2025|18.12.2026|"
                                           "КП план: 18.06.2026.");
    EditorWindow e(false, {Thermometer, planned});
    // Shown and exposed so the mouse click on the grid later reaches the viewport.
    e.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.w.get()));
    StringGrid *sg1 = e.w->grid(QStringLiteral("SG1"));
    EXPECT_EQ(e.edit("sEdit1")->text(), QString());
    e.box("CmbName")->setEditText(QStringLiteral("Термометр"));
    e.box("CmbModel")->setEditText(QStringLiteral("ТТЖ"));
    e.box("CmbTechAttr")->setEditText(QStringLiteral("0-100"));
    e.box("CmbKlass")->setEditText(QStringLiteral("1"));
    e.box("CmbYear")->setEditText(QStringLiteral("2023"));
    // Each call adds one instrument and returns the remark of the last filled grid row. The grid
    // keeps a trailing empty row, so the new instrument is at RowCount() - 2.
    const auto addedRemark = [&] {
        e.button("BtnAdd")->click();
        const int row = sg1->RowCount() - 2;
        EXPECT_EQ(readBytes(e.dbf + Warehouse).count("\r\n"), row + 2); // header, rows, empty last row
        return sg1->Cells(ColRemark, row);
    };
    EXPECT_EQ(addedRemark(), QString());
    EXPECT_EQ(addedRemark(), QString());

    // A click on the manometer's row copies its remark, which the next adds then take.
    GridView *v = e.w->view(QStringLiteral("SG1"));
    // The click lands on the name cell of row 2, the planned manometer, at the centre of the
    // view's rectangle for that cell.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->cellRect(ColName, 2).center());
    EXPECT_EQ(e.edit("sEdit1")->text(), QStringLiteral("КП план: 18.06.2026."));
    EXPECT_EQ(addedRemark(), QStringLiteral("КП план: 18.06.2026."));
    e.edit("sEdit1")->setText(QStringLiteral("у Петрова"));
    EXPECT_EQ(addedRemark(), QStringLiteral("у Петрова"));
    StringGrid saved;
    // LoadGridFromFile returns false when it reads the file, so the assert demands a good read of
    // what was written.
    ASSERT_FALSE(TableFile::LoadGridFromFile(e.dbf + Warehouse, saved));
    QStringList remarks;
    // Row 0 is the header and the last row the empty one, so only instrument rows are collected.
    for (int r = 1; r < saved.RowCount() - 1; ++r)
        remarks.append(saved.Cells(ColRemark, r));
    // Thermometer, planned manometer, two adds with no remark, one with the copied remark, one
    // with the typed one.
    EXPECT_EQ(remarks, QStringList({"", "КП план: 18.06.2026.", "", "", "КП план: 18.06.2026.", "у Петрова"}));
}

// A fault shown while an add is written is the only message: no "Добавлен в базу" follows it,
// while the window shows the instrument that stands.
TEST(EditorWindow, NoConfirmationAfterAFault)
{
    EditorWindow e;
    e.box("CmbName")->setEditText(QStringLiteral("Датчик"));
    e.box("CmbModel")->setEditText(QStringLiteral("АИР-20"));
    e.box("CmbTechAttr")->setEditText(QStringLiteral("0-1 МПа"));
    e.box("CmbKlass")->setEditText(QStringLiteral("0,5"));
    e.box("CmbYear")->setEditText(QStringLiteral("2022"));
    // Read before the add so the count can be shown to rise despite the fault.
    const int before = e.w->memSumm();
    {
        // The journal cannot take the record: the add stands without it.
        FileTransaction::setHook([](const QString &path) {
            return path.endsWith(QLatin1String("History.dat")) ? FileTransaction::Fault::Failure
                                                                : FileTransaction::Fault::None;
        });
        // Clears the hook on leaving the block, so the rest of this test and later tests write
        // without faults.
        const auto unhook = qScopeGuard([] { FileTransaction::setHook({}); });
        e.button("BtnAdd")->click();
    }
    // Exactly one entry, the journal error, with no confirmation after it.
    ASSERT_EQ(e.p.prompts.log.size(), 1);
    EXPECT_TRUE(e.p.prompts.log[0].startsWith(QStringLiteral("error: Запись в журнал не сделана.")))
        << e.p.prompts.log[0].toStdString();
    EXPECT_EQ(e.w->memSumm(), before + 1);
    EXPECT_EQ(e.w->grid(QStringLiteral("SG1"))->Cells(ColName, 2), QStringLiteral("Датчик"));
    EXPECT_EQ(e.items("CmbName"), QStringList({"Аист", "бор", "Датчик", "яблоко"}));
}

// The class box starts empty like every catalogue box: an add without a class is refused, and an
// edit of another field leaves the stored class and the class catalogue alone.
TEST(EditorWindow, ClassLeftUntouchedAfterStartIsNeverWritten)
{
    EditorWindow e;
    // A class catalogue entry written after startup, so the edit below can be shown to leave it as
    // it is.
    writeBytes(e.dbf + QStringLiteral("Klass.bin"), crlfLines({"1,5"}));
    const QByteArray warehouse = readBytes(e.dbf + Warehouse);
    e.box("CmbName")->setEditText(QStringLiteral("Датчик"));
    e.box("CmbModel")->setEditText(QStringLiteral("АИР-20"));
    e.box("CmbTechAttr")->setEditText(QStringLiteral("0-1 МПа"));
    e.box("CmbYear")->setEditText(QStringLiteral("2022"));
    // Class is the one required field left empty, so the add is refused with a beep and a message,
    // and the table stays as it was.
    e.button("BtnAdd")->click();
    EXPECT_EQ(e.p.prompts.log, QStringList({"beep", "message: Не все данные введены..."}));
    EXPECT_EQ(readBytes(e.dbf + Warehouse), warehouse);

    // The clear button empties the editor, class included, before the edit.
    e.button("sButton16")->click();
    // Selects all 14 columns of grid row 1, the thermometer, which the edit applies to.
    e.w->grid(QStringLiteral("SG1"))->setSelection(QRect(0, 1, 14, 1));
    e.edit("sEdit1")->setText(QStringLiteral("у Петрова"));
    e.p.prompts.answers = {Prompts::Yes};
    e.button("BtnEdit")->click();
    // The thermometer's row ends in a bar, so appending the remark fills its last column. Its
    // class 1 and every other field stay.
    EXPECT_EQ(readBytes(e.dbf + Warehouse), ListFixture::tableBytes({Thermometer + "у Петрова"}));
    EXPECT_EQ(fileLines(e.dbf + QStringLiteral("Klass.bin")), QStringList({"1,5"}));
}

// What the user typed into a catalogue box is what the box holds: a longer entry of the
// catalogue that begins with the typed text is offered, never filled in.
TEST(EditorWindow, CatalogueBoxesKeepTheTypedText)
{
    EditorWindow e;
    e.w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.w.get()));
    // Each catalogue gets one entry beginning with 1 after startup, and loadCatalogueBoxes reloads
    // all six boxes from the files.
    for (const auto &[file, entry] : {std::pair{"Name.bin", "1-й датчик"}, {"Model.bin", "100-М"}, {"TechAttr.bin", "1-10 кПа"},
                                      {"Delen.bin", "1,0"}, {"Klass.bin", "1,5"}, {"Year.bin", "1999"}})
        writeBytes(e.dbf + QString::fromLatin1(file), crlfLines({QString::fromUtf8(entry)}));
    EditorController::loadCatalogueBoxes(*e.w);
    for (const char *name : {"CmbName", "CmbModel", "CmbTechAttr", "CmbDelen", "CmbKlass", "CmbYear"}) {
        QComboBox *b = e.box(name);
        b->lineEdit()->setFocus();
        QTest::keyClick(b->lineEdit(), Qt::Key_1);
        // Typing 1 may open the completer's popup. Tab then goes to the popup if it shows, else to
        // the line edit; either way the text must stay 1 and the popup must close.
        QWidget *popup = b->completer() ? b->completer()->popup() : nullptr; // none while completing inline
        QTest::keyClick(popup && popup->isVisible() ? popup : b->lineEdit(), Qt::Key_Tab);
        EXPECT_EQ(b->currentText(), QStringLiteral("1")) << name;
        EXPECT_FALSE(popup && popup->isVisible()) << name;
    }
    // Picking the offered entry takes it.
    QComboBox *klass = e.box("CmbKlass");
    klass->clearEditText();
    klass->lineEdit()->setFocus();
    QTest::keyClick(klass->lineEdit(), Qt::Key_1);
    QWidget *popup = klass->completer() ? klass->completer()->popup() : nullptr;
    ASSERT_TRUE(popup && popup->isVisible());
    // Down highlights the one offered entry and Return accepts it.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(klass->currentText(), QStringLiteral("1,5"));
}

TEST(EditorWindow, EditButtonAsksAndClearsTheEditor)
{
    EditorWindow e;
    StringGrid *sg1 = e.w->grid(QStringLiteral("SG1"));
    // Selects the thermometer's row, all 14 columns.
    sg1->setSelection(QRect(0, 1, 14, 1));
    e.box("CmbKlass")->setEditText(QString()); // left empty, the class stays
    e.interval()->setValue(24);
    // A - here ends as an empty inventory column, and I-1 leaves the inventory registry, as the
    // checks below show.
    e.edit("Edit3")->setText(QStringLiteral("-"));
    e.p.prompts.answers = {Prompts::Yes, Prompts::Yes};

    e.button("BtnEdit")->click();

    // The due date is 10.01.2024 plus 24 months, 10.01.2026. Class 1 stays though the box was
    // empty, and the number 1 is kept.
    const QString row = QStringLiteral("1|Термометр|ТТЖ|T-1|||0-100|1|1|2019|24|10.01.2024|10.01.2026|");
    EXPECT_EQ(sg1->rowCells(1).join('|'), row);
    EXPECT_EQ(readBytes(e.dbf + Warehouse), ListFixture::tableBytes({row}));
    EXPECT_EQ(fileLines(e.dbf + NumberRegistry::inventoryFile()), QStringList({"I-2"}));
    EXPECT_EQ(e.p.prompts.log.size(), 2);
    // Two records, the old row on entry and the new row on exit, both without the leading number.
    EXPECT_EQ(e.journal().mid(1), QStringList({Stamp + "|Вход в редактор|" + Thermometer.section('|', 1),
                                               Stamp + "|Вых. из редактора|" + row.section('|', 1)}));
    // After the edit the editor is back at its starting values: interval 12, empty Edit3 and
    // class.
    EXPECT_EQ(e.interval()->value(), 12);
    EXPECT_EQ(e.edit("Edit3")->text(), QString());
    EXPECT_EQ(e.box("CmbKlass")->currentText(), QString());
}

TEST(EditorWindow, IntervalZeroEmptiesTheDateAndClearButtonEmptiesAll)
{
    EditorWindow e;
    e.date()->setDate(QDate(2024, 1, 10));
    e.interval()->setValue(3);
    EXPECT_FALSE(e.date()->isEmpty());
    // Setting the interval to 0 empties the date, which then shows the NoDate text.
    e.interval()->setValue(0);
    EXPECT_TRUE(e.date()->isEmpty());
    EXPECT_EQ(e.date()->text(), EditorFields::NoDate);

    e.box("CmbName")->setEditText(QStringLiteral("Датчик"));
    e.edit("Edit2")->setText(QStringLiteral("1"));
    e.edit("sEdit1")->setText(QStringLiteral("примечание"));
    e.date()->setDate(QDate(2024, 1, 10));
    // sButton16 resets every field to EditorFields::cleared(), interval 12 included, but leaves
    // the catalogue lists, which still hold three names.
    e.button("sButton16")->click();
    EXPECT_EQ(e.editor->fields(), EditorFields::cleared());
    EXPECT_EQ(e.interval()->value(), 12);
    EXPECT_EQ(e.box("CmbName")->count(), 3); // the lists stay
}

// A date the box cannot read is refused with a message, not dropped unseen.
TEST(EditorWindow, UnreadableDateIsRefusedAloud)
{
    EditorWindow e;
    e.w->show();
    e.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.w.get()));
    QLineEdit *typed = e.date()->findChild<QLineEdit *>();
    typed->setFocus(Qt::MouseFocusReason);
    // The masked field takes the digits as 31.02., a day February lacks, which the box cannot
    // read.
    QTest::keyClicks(typed, QStringLiteral("3102"));
    // Moving focus away is what triggers the check and the message.
    e.edit("sEdit1")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(e.p.prompts.log, QStringList({"message: \"31.02.\" - не дата.\r\nВведите день, месяц и год цифрами, "
                                            "например 05.03.2024,\r\nили выберите дату в календаре."}));
    EXPECT_TRUE(e.date()->isEmpty());
    // The refused text is not kept: the field shows NoDate again.
    EXPECT_EQ(typed->displayText(), EditorFields::NoDate);
}

TEST(EditorWindow, YearBoxTakesDigitsOnlyTypedOrPasted)
{
    EditorWindow e;
    QLineEdit *year = e.box("CmbYear")->lineEdit();
    year->setFocus();
    // The letter O among the digits is refused as it is typed, leaving 215.
    QTest::keyClicks(year, QStringLiteral("2O15"));
    EXPECT_EQ(year->text(), QStringLiteral("215"));
    QTest::keyClick(year, Qt::Key_Backspace);
    EXPECT_EQ(year->text(), QStringLiteral("21"));

    const struct
    {
        const char *pasted;
        const char *after;
    } pastes[] = {{"19x8", "21"}, {"٣", "21"}, {"98", "2198"}};
    for (const auto &c : pastes) {
        QApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        year->paste();
        EXPECT_EQ(year->text(), QString::fromUtf8(c.after)) << c.pasted;
    }
    // The key filter also lets backspace, character 8, through and refuses a space.
    EXPECT_TRUE(EditorController::CmbYearKeyPress(QChar(8)));
    EXPECT_FALSE(EditorController::CmbYearKeyPress(QLatin1Char(' ')));
}

TEST(EditorWindow, CatalogueButtonsRewriteTheFileAndReloadTheBox)
{
    EditorWindow e;
    e.box("CmbName")->setEditText(QStringLiteral("Аист"));
    // Аист is already in Name.bin. Adding it leaves a single copy, moved to the end of the file,
    // while the box stays sorted and keeps the typed text.
    e.button("sButton1")->click();
    EXPECT_EQ(fileLines(e.dbf + QStringLiteral("Name.bin")), QStringList({"яблоко", "бор", "Аист"}));
    EXPECT_EQ(e.items("CmbName"), QStringList({"Аист", "бор", "яблоко"}));
    EXPECT_EQ(e.box("CmbName")->currentText(), QStringLiteral("Аист"));

    e.p.prompts.answers = {Prompts::Yes};
    e.box("CmbName")->setEditText(QStringLiteral("бор"));
    // With the confirmation answered yes, бор leaves both the file and the box, and the box text
    // is emptied.
    e.button("sButton2")->click();
    EXPECT_EQ(fileLines(e.dbf + QStringLiteral("Name.bin")), QStringList({"яблоко", "Аист"}));
    EXPECT_EQ(e.items("CmbName"), QStringList({"Аист", "яблоко"}));
    EXPECT_EQ(e.box("CmbName")->currentText(), QString());

    e.box("CmbDelen")->setEditText(QString());
    e.button("sButton17")->click();
    // An empty division box is refused with a beep and a message. The log's first entry, left by
    // the earlier commands, is skipped.
    EXPECT_EQ(e.p.prompts.log.mid(1), QStringList({"beep", "message: Нечего добавлять"}));
}

TEST(EditorWindow, DeleteAndWriteOffLowerTheCountAndRecount)
{
    EditorWindow e;
    const int before = e.w->memSumm();
    EXPECT_EQ(e.counter("Edit10"), QStringLiteral("1"));
    // Row 1 of the warehouse grid and of the write-off grid SG4 is selected, so each delete has
    // its target.
    e.w->grid(QStringLiteral("SG1"))->setSelection(QRect(0, 1, 14, 1));
    e.w->grid(QStringLiteral("SG4"))->setSelection(QRect(0, 1, 14, 1));
    e.p.prompts.answers = {Prompts::Yes, Prompts::Yes};

    e.button("BtnDel")->click();
    e.button("BtnDelSpis")->click();

    EXPECT_EQ(readBytes(e.dbf + Warehouse), ListFixture::tableBytes({}));
    EXPECT_EQ(readBytes(e.dbf + WriteOff), ListFixture::tableBytes({}));
    // memSumm falls by one for each list's removal.
    EXPECT_EQ(e.w->memSumm(), before - 2);
    EXPECT_EQ(e.counter("Edit34"), QStringLiteral("0"));
    EXPECT_EQ(e.counter("Edit10"), QStringLiteral("0"));
    // Both factory numbers, T-1 and M-2, leave the registry with their instruments.
    EXPECT_EQ(fileLines(e.dbf + NumberRegistry::factoryFile()), QStringList());
    // The warehouse removal is journalled as Удалён and the write-off removal as Списан.
    EXPECT_EQ(e.journal().mid(1), QStringList({Stamp + "|Удалён|" + Thermometer.section('|', 1),
                                               Stamp + "|Списан|" + Manometer.section('|', 1)}));
}

TEST(EditorWindow, ReadOnlyModeDisablesAndRefusesEveryChange)
{
    EditorWindow e(/*readerMode=*/true);
    // Reader mode disables the editor panel and the write-off delete button.
    EXPECT_FALSE(e.w->ctl(QStringLiteral("sPanel6"))->isEnabled());
    EXPECT_FALSE(e.w->ctl(QStringLiteral("BtnDelSpis"))->isEnabled());
    const QByteArray warehouse = readBytes(e.dbf + Warehouse);
    const QByteArray names = readBytes(e.dbf + QStringLiteral("Name.bin"));
    const QStringList journal = e.journal();

    e.box("CmbName")->setEditText(QStringLiteral("Датчик"));
    e.box("CmbModel")->setEditText(QStringLiteral("АИР-20"));
    e.box("CmbTechAttr")->setEditText(QStringLiteral("0-1"));
    e.box("CmbYear")->setEditText(QStringLiteral("2022"));
    e.w->grid(QStringLiteral("SG1"))->setSelection(QRect(0, 1, 14, 1));
    // Yes answers are queued so that any confirmation would be accepted. What stops the changes
    // must therefore be the read-only check.
    e.p.prompts.answers = {Prompts::Yes, Prompts::Yes, Prompts::Yes};
    // The slots are called directly because the disabled controls take no clicks, so the check
    // inside each command is what gets tested.
    e.editor->BtnAddClick();
    e.editor->BtnEditClick();
    e.editor->BtnDelClick();
    e.editor->sButton1Click();
    e.editor->sButton2Click();

    // Table, name catalogue and journal stay exactly as before.
    EXPECT_EQ(readBytes(e.dbf + Warehouse), warehouse);
    EXPECT_EQ(readBytes(e.dbf + QStringLiteral("Name.bin")), names);
    EXPECT_EQ(e.journal(), journal);
    // Each command says why it does nothing.
    EXPECT_EQ(e.p.prompts.log, QStringList(5, QStringLiteral("message: ") + ReadOnlyGuard::message()));
}

TEST(EditorWindow, WithoutBaseTheEditorIsOffAndWritesNothing)
{
    // No makeBase here, so the program starts without a selected base.
    TempProgram p;
    Form1 w(p.session);
    w.setTextWidth(sevenPerByte);
    w.FormCreate();
    EXPECT_FALSE(w.ctl(QStringLiteral("sPanel6"))->isEnabled());
    const QByteArray warehouse = readBytes(p.session.DBFDir + Warehouse);
    w.ctl<QComboBox>(QStringLiteral("CmbName"))->setEditText(QStringLiteral("Датчик"));
    // Called on the controller found by type, since the disabled panel takes no clicks. The table
    // at DBFDir must not change.
    w.findChild<EditorController *>()->BtnAddClick();
    EXPECT_EQ(readBytes(p.session.DBFDir + Warehouse), warehouse);
}

} // namespace
