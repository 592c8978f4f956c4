// The export, passport and statistics commands of the main window's menus.
#include "WholeBaseFixture.h"

#include "ExportWindowFixture.h"
#include "Form1.h"
#include "InstrumentRow.h"
#include "OfficeFiles.h"
#include "PassNumberDlg.h"
#include "PassportController.h"
#include "ProgressFeedback.h"
#include "StringGrid.h"
#include "WholeBaseController.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>


namespace {

struct ExportWindow : ExportWindowFixture
{
    // The folder is under the program path, so each test's export stays in its own temporary tree.
    QString folder = f.p.path(QStringLiteral("Выгрузка"));

    void SetUp() override
    {
        // The folder is made before the base SetUp, which starts the window and then clears the
        // prompts and launches of the start.
        QDir().mkpath(folder);
        ExportWindowFixture::SetUp();
    }
    // Finds the tab page by its control name and reads the caption the window shows for it.
    QString tabText(const char *tab) const { return w.PageC1()->tabText(w.PageC1()->indexOf(w.ctl(QString::fromLatin1(tab)))); }
    QLineEdit *edit(const char *name) { return w.ctl<QLineEdit>(QString::fromLatin1(name)); }
    // Rebuilds the whole-base grid SG9 through the window's controller, as the mode switch does.
    void toSchedule() { WholeBaseController::of(w)->rebuildWholeBase(WholeBaseController::View::Schedule); }
};

} // namespace

TEST_F(ExportWindow, ListToExcelIntoTheChosenFolder)
{
    f.p.prompts.folders.push_back(folder);
    // The list export of the open warehouse list asks only for the folder and names the file after
    // the table.
    trigger("N29");
    EXPECT_EQ(f.p.prompts.log,
              QStringList{QStringLiteral("folder: Выберите директорию для сохранения таблицы: - Приборы КИП и А СКЛАД")});
    const QString file = folder + QStringLiteral("/Приборы КИП и А СКЛАД.xlsx");
    EXPECT_EQ(f.p.launcher.started, QStringList{QStringLiteral("xdg-open ") + file});
    const XlsxView v = readXlsx(readBytes(file));
    ASSERT_TRUE(v.ok);
    EXPECT_EQ(v.sheets[0].name, QStringLiteral("Приборы КИП и А СКЛАД"));
    EXPECT_EQ(v.sheets[0].text("B2"), QStringLiteral("Манометр показывающий"));
    EXPECT_EQ(v.sheets[0].text("B3"), QStringLiteral("Мановакуумметр"));
    // The styled block ends at N4, which is the last row of the list with its empty last row; N5
    // lies outside it.
    EXPECT_TRUE(v.sheets[0].cellStyles.contains(QStringLiteral("N4")));
    EXPECT_FALSE(v.sheets[0].cellStyles.contains(QStringLiteral("N5")));
}

TEST_F(ExportWindow, ExportsShowTheHourglassWhileTheyRun)
{
    // Resetting in a destructor clears the observer even when an ASSERT leaves the loop early, so
    // later tests never call a lambda whose captures are gone.
    struct Cleared
    {
        ~Cleared() { ProgressFeedback::setObserver({}); }
    } cleared;
    const struct {
        const char *item;
        QString caption;
    } cases[] = {
        {"N29", QStringLiteral("Экспорт таблицы в Excel: Приборы КИП и А СКЛАД")},
        {"N33", QStringLiteral("Экспорт таблицы в Word: Приборы КИП и А СКЛАД")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        // The cursor at every report: the hourglass while rows remain, the normal one at the end.
        std::vector<std::pair<bool, int>> seen; // (steps remain, cursor shape or -1)
        QStringList captions;
        // Each report records whether steps remain and the override cursor shape, or -1 when no
        // override cursor is set.
        ProgressFeedback::setObserver([&](const ProgressFeedback::Seen &s) {
            const QCursor *cursor = QGuiApplication::overrideCursor();
            seen.emplace_back(s.done < s.total, cursor ? int(cursor->shape()) : -1);
            captions.append(s.caption);
            return true;
        });
        f.p.prompts.folders.push_back(folder);
        f.p.launcher.started.clear();
        trigger(c.item);
        EXPECT_EQ(f.p.launcher.started.size(), 1); // the file written and opened
        ASSERT_GE(seen.size(), 3u);
        // Every report but the last must show the wait cursor; the last has no steps left and no
        // override cursor.
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            EXPECT_EQ(seen[i], std::make_pair(true, int(Qt::WaitCursor))) << i;
        EXPECT_EQ(seen.back(), std::make_pair(false, -1));
        EXPECT_EQ(captions.last(), c.caption);
        // After the command the cursor stack is empty, so nothing stays busy.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(ExportWindow, ObjectExportsGoThroughThePrintCopy)
{
    // The open object as the objects tab holds it.
    w.PageC1()->setTabText(w.PageC1()->indexOf(w.ctl(QStringLiteral("TS5"))), QStringLiteral("Котельная"));
    StringGrid &positions = grid("SG5"), &names = grid("SG5C");
    names.setCells(0, 0, QStringLiteral("Технологический параметр"));
    names.setCells(0, 2, QStringLiteral("Температура воды"));
    // Grid row 2 gets instrument A's cells. The text put into its column 0 must not reach the
    // copy: the copy's column 0 comes from the names grid SG5C.
    positions.setRowCells(2, WholeBaseFixture::tabbed(WholeBaseFixture::A).split(QLatin1Char('\t')));
    positions.setCells(0, 2, QStringLiteral("не видно"));

    // Without a queued folder the export cancels, yet SGPrint has already been filled from SG5 and
    // SG5C.
    trigger("N27"); // cancelled: the copy is made all the same
    StringGrid &print = grid("SGPrint");
    EXPECT_EQ(print.Cells(0, 2), QStringLiteral("Температура воды"));
    EXPECT_EQ(print.Cells(ColModel, 2), QStringLiteral("мп-100"));
    EXPECT_TRUE(f.p.launcher.started.isEmpty());

    f.p.prompts.folders.push_back(folder);
    trigger("N27");
    const XlsxView x = readXlsx(readBytes(folder + QStringLiteral("/Котельная.xlsx")));
    ASSERT_TRUE(x.ok);
    const XlsxSheetView &s = x.sheets[0];
    EXPECT_EQ(s.name, QStringLiteral("Котельная"));
    EXPECT_EQ(s.text("A1"), QStringLiteral("Технологический параметр"));
    EXPECT_EQ(s.text("A3"), QStringLiteral("Температура воды"));
    EXPECT_EQ(s.text("C3"), QStringLiteral("мп-100"));
    // The copy keeps every position row down to row 101, empty ones included.
    EXPECT_TRUE(s.cellStyles.contains(QStringLiteral("N101"))); // every position, free ones too
    // Column A has the objects layout's width of 30 plus the stored padding.
    EXPECT_DOUBLE_EQ(s.columnWidths.value(1), 30 + 0.7109375);

    trigger("N16");
    const DocxView d = lastDocument();
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.paragraphs.value(0), QStringLiteral("Котельная.  10.06.2025"));
    EXPECT_EQ(d.tables[0].rows.size(), 101u);
    // Row 1 is a free position; its only content would be its parameter name, which is empty.
    EXPECT_EQ(d.tables[0].rows[1][0], QString()); // a free position: only its (empty) parameter name
    EXPECT_EQ(d.tables[0].rows[2][0], QStringLiteral("Температура воды"));
    // The object widths: the parameter column as wide as the name column (80 and 80).
    ASSERT_GE(d.tables[0].gridWidths.size(), 2u);
    EXPECT_EQ(d.tables[0].gridWidths[0], d.tables[0].gridWidths[1]);
}

TEST_F(ExportWindow, ShorterObjectExportedAfterALongerOneShowsOnlyItsOwnRows)
{
    StringGrid &positions = grid("SG5"), &names = grid("SG5C");
    // Resets both grids to the given row count, empties every row, and fills only the last row
    // with an instrument and a parameter name.
    const auto open = [&](const QString &name, int rows, const QString &instrument) {
        w.PageC1()->setTabText(w.PageC1()->indexOf(w.ctl(QStringLiteral("TS5"))), name);
        positions.setRowCount(rows);
        names.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            positions.setRowCells(r, QStringList(14, QString()));
            names.setCells(0, r, QString());
        }
        positions.setRowCells(rows - 1, WholeBaseFixture::tabbed(instrument).split(QLatin1Char('\t')));
        names.setCells(0, rows - 1, name + QStringLiteral(" параметр"));
    };
    open(QStringLiteral("Котельная"), 101, WholeBaseFixture::A);
    f.p.prompts.folders.push_back(folder);
    trigger("N27");
    trigger("N16");
    // The second object has 11 rows after a 101-row one, so leftovers from the longer copy would
    // show as rows above 11.
    open(QStringLiteral("Насосная"), 11, WholeBaseFixture::B);

    f.p.prompts.folders.push_back(folder);
    trigger("N27");
    const XlsxView x = readXlsx(readBytes(folder + QStringLiteral("/Насосная.xlsx")));
    ASSERT_TRUE(x.ok);
    const XlsxSheetView &s = x.sheets[0];
    EXPECT_EQ(s.text("A11"), QStringLiteral("Насосная параметр"));
    EXPECT_EQ(s.text("C11"), QStringLiteral("ЭКМ-1"));
    // Cell keys here start with one column letter, so mid(1) is the row number, and no written
    // cell may lie below row 11.
    for (auto it = s.cells.begin(); it != s.cells.end(); ++it)
        EXPECT_LE(it.key().mid(1).toInt(), 11) << it.key().toStdString() << " " << it.value().toStdString();
    EXPECT_FALSE(s.cellStyles.contains(QStringLiteral("N12")));

    trigger("N16");
    const DocxView d = lastDocument();
    ASSERT_EQ(d.tables.size(), 1u);
    ASSERT_EQ(d.tables[0].rows.size(), 11u);
    EXPECT_EQ(d.tables[0].rows[10][0], QStringLiteral("Насосная параметр"));
}

TEST_F(ExportWindow, WholeBaseToExcelNamedByModeAndBase)
{
    toSchedule();
    f.p.prompts.log.clear();
    // The base name "Test" ends each prompt and file name below.
    ASSERT_EQ(f.p.session.LocBaseName, QStringLiteral("Test"));
    const struct
    {
        int cols;
        QString prompt, file, sheet;
        // widthP is the expected width of column 16. It is 0 in the 14-column case, because
        // value() returns 0 for a column the file has no entry for.
        double widthP;
    } cases[] = {
        {14, QStringLiteral("Выберите директорию для сохранения в Excel таблицы локализации базы  Test"),
         QStringLiteral("Локализация приборов базы Test"), QStringLiteral("Локализация приборов"), 0},
        {27, QStringLiteral("Выберите директорию для сохранения в Excel графика поверки базы  Test"),
         QStringLiteral("График поверки приборов базы Test"), QStringLiteral("График поверки приборов"), 8 + 0.7109375},
    };
    for (const auto &c : cases) {
        // The column count of SG9 alone decides which export runs: 14 columns give the
        // localization table and 27 the verification schedule.
        grid("SG9").setColCount(c.cols);
        f.p.prompts.log.clear();
        f.p.prompts.folders.push_back(folder);
        trigger("MenuItem16");
        EXPECT_EQ(f.p.prompts.log, QStringList{QStringLiteral("folder: ") + c.prompt});
        const XlsxView v = readXlsx(readBytes(folder + QLatin1Char('/') + c.file + QStringLiteral(".xlsx")));
        ASSERT_TRUE(v.ok) << c.cols;
        EXPECT_EQ(v.sheets[0].name, c.sheet);
        EXPECT_EQ(v.sheets[0].text("B2"), QStringLiteral("Манометр показывающий"));
        EXPECT_EQ(v.sheets[0].columnWidths.value(16), c.widthP);
    }
}

TEST_F(ExportWindow, ListsAndReportToWord)
{
    trigger("N35");
    DocxView d = lastDocument();
    EXPECT_EQ(d.paragraphs.value(0), QStringLiteral("Приборы КИП и А в РЕМОНТ.  10.06.2025"));
    ASSERT_EQ(d.tables.size(), 1u);
    // The list's table has four rows, with "Термометр" in the first row after the header.
    EXPECT_EQ(d.tables[0].rows.size(), 4u);
    EXPECT_EQ(d.tables[0].rows[1][1], QStringLiteral("Термометр"));
    EXPECT_TRUE(d.landscape);

    // The memo holds a newline and a TAB. The report turns each line into a paragraph and keeps
    // the TAB inside it.
    w.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->setPlainText(QStringLiteral("ОТЧЕТ\nСклад\t2"));
    trigger("N28");
    d = lastDocument();
    EXPECT_TRUE(d.tables.empty());
    // The text as it stands in the memo: the TAB stays a tab.
    EXPECT_EQ(d.paragraphs, QStringList({QStringLiteral("ОТЧЕТ"), QStringLiteral("Склад\t2")}));
    EXPECT_FALSE(d.landscape);
    // Both Word documents land in the temporary documents folder and are opened without any
    // prompt.
    EXPECT_EQ(temp.documents().size(), 2);
    EXPECT_EQ(f.p.launcher.started.size(), 2);
    EXPECT_TRUE(f.p.prompts.log.isEmpty());
}

TEST_F(ExportWindow, ScheduleAndListOfTheWholeBaseToWord)
{
    toSchedule();
    // The schedule of the year fills SG9 with 27 columns.
    w.ctl<QPushButton>(QStringLiteral("Button4"))->click(); // the schedule of the year
    ASSERT_EQ(grid("SG9").ColCount(), 27);
    // With the spin box's signals blocked, setting the year runs none of its valueChanged
    // handlers.
    w.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"))->blockSignals(true);
    w.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"))->setValue(2025);
    w.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"))->blockSignals(false);
    // A width of 77 is set so the test can see that the command fits the column widths again.
    grid("SG9").setColWidths(15, 77);
    trigger("MenuItem17");
    DocxView d = lastDocument();
    EXPECT_EQ(d.paragraphs.value(0), QStringLiteral("График поверки Средств Измерений на 2025 год..  10.06.2025"));
    ASSERT_EQ(d.tables.size(), 1u);
    // The Word table takes 19 of the grid's 27 columns.
    EXPECT_EQ(d.tables[0].rows[0].size(), 19);
    EXPECT_EQ(tabText("TS9"), QStringLiteral("База и Графики"));
    EXPECT_NE(grid("SG9").ColWidths(15), 77); // fitted again

    // After another rebuild the same menu item writes the 14-column localization list instead of
    // the schedule.
    toSchedule();
    trigger("MenuItem17");
    d = lastDocument();
    EXPECT_EQ(d.paragraphs.value(0), QStringLiteral("Локализация Средств Измерений.  10.06.2025"));
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].rows[0].size(), 14);
    EXPECT_EQ(d.tables[0].rows.size(), 8u); // header, six instruments, the empty last row
    EXPECT_EQ(tabText("TS9"), QStringLiteral("База и Графики"));
    EXPECT_EQ(temp.documents().size(), 2);
}

TEST_F(ExportWindow, PassportDialogViewsThePassportOfTheSelectedRow)
{
    // This organisation name is expected in A4 of the passport sheet.
    f.p.session.OrgName = QStringLiteral("ООО Теплосеть");
    WholeBaseController::of(w)->rebuildWholeBase(WholeBaseController::View::Passports);
    StringGrid &sg7 = grid("SG7");
    int row = -1;
    // Searches SG7 for the instrument's row; row 0 is the section line, so a found row is above 0.
    for (int r = 0; r < sg7.RowCount() && row < 0; ++r) {
        if (sg7.Cells(ColName, r) == QStringLiteral("Термометр"))
            row = r;
    }
    ASSERT_GT(row, 0);
    sg7.setSelection(QRect(0, row, 14, 1));
    ASSERT_EQ(sg7.Row(), row);

    PassNumberDlg *dlg = w.findChild<PassportController *>()->dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("№ паспорта СИ"));
    EXPECT_EQ(dlg->findChild<QPushButton *>(QStringLiteral("Button1"))->text(), QStringLiteral("Просмотр"));
    EXPECT_EQ(dlg->findChild<QPushButton *>(QStringLiteral("Button2"))->text(), QStringLiteral("Печать"));
    EXPECT_EQ(dlg->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->text(), QStringLiteral("Отмена"));
    // The dialog's names stay out of the main window's.
    EXPECT_NE(w.ctl<QLineEdit>(QStringLiteral("Edit1")), dlg->Edit1());

    // Stale text that the command must clear before the dialog is shown.
    dlg->Edit1()->setText(QStringLiteral("left from before"));
    // onModal runs the lambda once the dialog is shown modally: it checks the field was emptied,
    // types number 5 and presses the view button.
    onModal(dlg, [dlg](QWidget *) {
        EXPECT_TRUE(dlg->Edit1()->text().isEmpty()); // emptied by the command
        dlg->Edit1()->setText(QStringLiteral("5"));
        dlg->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
    trigger("N13");
    ASSERT_EQ(temp.documents().size(), 1);
    const XlsxSheetView s = readXlsx(readBytes(temp.documents()[0])).sheets[0];
    EXPECT_EQ(s.text("F3"), QStringLiteral("ПАСПОРТ № 5"));
    EXPECT_EQ(s.text("F4"), QStringLiteral("Термометр"));
    EXPECT_EQ(s.text("A4"), QStringLiteral("ООО Теплосеть"));

    // Printing the section line above does nothing; cancelling empties the number.
    sg7.setSelection(QRect(0, 0, 14, 1));
    onModal(dlg, [dlg](QWidget *) { dlg->findChild<QPushButton *>(QStringLiteral("Button2"))->click(); });
    trigger("N13");
    // Printing writes no PassPrint.xlsx for a section line.
    EXPECT_FALSE(QFile::exists(f.p.path(QStringLiteral("PassPrint.xlsx"))));
    onModal(dlg, [dlg](QWidget *) {
        dlg->Edit1()->setText(QStringLiteral("7"));
        dlg->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click();
    });
    trigger("N13");
    EXPECT_TRUE(dlg->Edit1()->text().isEmpty());
    // Only the viewing launched a document; printing the section line and cancelling opened
    // nothing.
    EXPECT_EQ(f.p.launcher.started.size(), 1);
}

TEST_F(ExportWindow, ExtendedAnalysisOfTheWholeBase)
{
    toSchedule();
    // Search text is left in the field to show that the analysis empties it.
    edit("sEditObr")->setText(QStringLiteral("что-то"));
    trigger("MenuStat");
    const DocxView d = lastDocument();
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.paragraphs.value(0), QStringLiteral("Организация: ") + f.p.session.OrgName);
    // The group line as typed: its TABs are tabs, on the page of a new document, in the reports' font.
    EXPECT_GE(d.paragraphs.indexOf(QRegularExpression(QStringLiteral("^Манометр показывающий\t\t2 шт\\.$"))), 0);
    EXPECT_EQ(d.textTabs, 0);
    EXPECT_FALSE(d.landscape);
    EXPECT_EQ(d.fontName, QStringLiteral("Times New Roman"));
    EXPECT_TRUE(d.paragraphs.contains(QStringLiteral("Всего Наименований: 5")));
    EXPECT_TRUE(d.paragraphs.contains(QStringLiteral("Всего Типов и Марок: 5"))); // "МП-100" and "мп-100" are one
    // The total is the window's own count of instruments.
    EXPECT_TRUE(d.paragraphs.contains(QStringLiteral("Всего Средств Измерений: ") + QString::number(w.memSumm())));
    EXPECT_TRUE(w.ctl<QPlainTextEdit>(QStringLiteral("sMemo2"))->toPlainText().isEmpty());
    EXPECT_TRUE(edit("sEditObr")->text().isEmpty());
    // Afterwards the full base is back in SG9, eight rows with row 1 selected.
    EXPECT_EQ(grid("SG9").RowCount(), 8);
    EXPECT_EQ(grid("SG9").Row(), 1);
}

TEST_F(ExportWindow, SingleStatisticOfTheFilteredListThenTheWholeBaseAgain)
{
    toSchedule();
    w.ctl<QComboBox>(QStringLiteral("CmbSearch"))->setCurrentText(QStringLiteral("в Типе и марке"));
    // Filtering by type and mark for "МП-100" leaves four rows in SG9.
    edit("sEditObr")->setText(QStringLiteral("МП-100"));
    WholeBaseController::of(w)->sBtn_ShowDeviceClick();
    ASSERT_EQ(grid("SG9").RowCount(), 4);
    // The single-statistic actions appear only while a filtered list is shown.
    ASSERT_TRUE(w.findChild<QAction *>(QStringLiteral("ExportStat_Name"))->isVisible());

    trigger("ExportStat_Name");
    const DocxView d = lastDocument();
    // Paragraphs 2 to 4 hold the heading, the filter text and a rule of 54 asterisks.
    EXPECT_EQ(d.paragraphs.mid(2, 3), QStringList({QStringLiteral("Статистика базы по НАИМЕНОВАНИЯМ Средств Измерений:"),
                                                   QStringLiteral("МП-100"), QString(54, QLatin1Char('*'))}));
    EXPECT_GE(d.paragraphs.indexOf(QRegularExpression(QStringLiteral("^Манометр показывающий\t\t2 шт\\.$"))), 0);
    EXPECT_TRUE(d.paragraphs.contains(QStringLiteral("Наименований: 1")));
    // Once the report is written the statistic actions hide again and the unfiltered base comes
    // back.
    for (const char *n : {"ExportStat_Name", "ExportStat_Types", "ExportStat_TechAttr"})
        EXPECT_FALSE(w.findChild<QAction *>(QString::fromLatin1(n))->isVisible()) << n;
    EXPECT_EQ(grid("SG9").RowCount(), 8); // the whole base again
    EXPECT_TRUE(edit("sEditObr")->text().isEmpty());
}
