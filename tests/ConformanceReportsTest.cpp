// Reports and documents: the corner cases of the tab switch, the verification report, the
// whole-base file, the Word export of an object and the statistics after a search.
#include "WholeBaseFixture.h"

#include "ExportWindowFixture.h"
#include "Form1.h"
#include "GridView.h"
#include "InstrumentRow.h"
#include "OfficeFiles.h"
#include "StringGrid.h"
#include "TabSwitchController.h"
#include "TableFile.h"
#include "WholeBaseController.h"
#include "WholeBaseFile.h"
#include "Cp1251.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QDate Today(2024, 3, 15); // the fake clock's date

// An instrument line whose end of verification lies `daysAhead` from today.
QString dueIn(const QString &name, int daysAhead)
{
    QStringList cells(14);
    cells[ColName] = name;
    cells[ColModel] = QStringLiteral("МП-100");
    cells[ColInter] = QStringLiteral("12");
    cells[ColD2] = Today.addDays(daysAhead).toString(QStringLiteral("dd.MM.yyyy"));
    return cells.join(QLatin1Char('\t'));
}

// The four numbers of the count block that follows `heading` in the report.
QList<int> blockAfter(const QStringList &report, const QString &heading, int skip = 0)
{
    const qsizetype at = report.indexOf(heading);
    EXPECT_GE(at, 0) << heading.toStdString();
    QList<int> out;
    for (qsizetype i = at + 1 + skip; at >= 0 && i < at + 5 + skip && i < report.size(); ++i)
        out.append(report[i].section(QLatin1Char('\t'), -1).toInt());
    return out;
}

} // namespace

// The whole-base lines of the report add up the three groups; they need not add up to the
// number of instruments, since a row may count in two classes or in none.
TEST(ReportTotals, WholeBaseLinesAreTheSumsOfTheGroupsWhateverTheWarningPeriod)
{
    const struct
    {
        const char *warnDays;
        QString orgName;
        QList<int> base; // good, expiring, finished, without
    } cases[] = {
        // 45 days ahead is good and expiring at once: seven counts for five instruments.
        {"60", QStringLiteral("ООО Ромашка"), {3, 4, 0, 0}},
        // 31 days ahead counts nowhere with the default period: four counts.
        {"30", QString(), {3, 1, 0, 0}},
    };
    for (const auto &c : cases) {
        TempProgram p;
        const QString dbf = p.makeBase();
        writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"),
                   crlfLines({InstrumentHeader, dueIn(QStringLiteral("Манометр"), 45),
                              dueIn(QStringLiteral("Термометр"), 100), EmptyRow}));
        writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Котельная")}));
        writeBytes(dbf + QStringLiteral("Котельная.dat"),
                   crlfLines({InstrumentHeader, dueIn(QStringLiteral("Датчик"), 45), EmptyRow}));
        writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({QStringLiteral("ЦСМ")}));
        writeBytes(dbf + QStringLiteral("ЦСМ.dat"),
                   crlfLines({InstrumentHeader, dueIn(QStringLiteral("Барометр"), 10),
                              dueIn(QStringLiteral("Вольтметр"), 31), EmptyRow}));
        Form1 w(p.session);
        w.FormCreate();
        p.session.WarnDays = QString::fromLatin1(c.warnDays);
        p.session.OrgName = c.orgName;
        QTabWidget *pages = w.PageC1();
        pages->setCurrentWidget(w.ctl(QStringLiteral("TS6")));
        w.findChild<TabSwitchController *>()->PageC1Change();

        const QStringList report = w.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->toPlainText().split(QLatin1Char('\n'));
        ASSERT_GT(report.size(), 10) << c.warnDays;
        // The first line is a TAB and the organisation, a TAB alone when it has no name.
        EXPECT_EQ(report[0], QStringLiteral("\t") + c.orgName) << c.warnDays;

        const QList<int> metrology = blockAfter(report, QStringLiteral("\tВСЕГО в МЕТРОЛОГИИ:"));
        const QList<int> objects = blockAfter(report, QStringLiteral("\tВСЕГО на ОБЪЕКТАХ:"));
        const QList<int> organisations = blockAfter(report, QStringLiteral("\tВСЕГО на ВНЕШНИХ СВЯЗЯХ:"));
        const QList<int> base = blockAfter(report, QStringLiteral("\tВСЕГО В БАЗЕ:"), 3);
        ASSERT_EQ(base.size(), 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(base[k], metrology.value(k) + objects.value(k) + organisations.value(k)) << c.warnDays << " class " << k;
        EXPECT_EQ(base, c.base) << c.warnDays;
        EXPECT_EQ(report.value(report.indexOf(QStringLiteral("\tВСЕГО В БАЗЕ:")) + 3), QStringLiteral("\tПриборов\t\t\t5"));
    }
}

// An object table holding no instrument brings only its name, its header line and the closing
// line into the sectioned file: free positions are left out.
TEST(WholeBaseFileObjects, ObjectWithoutInstrumentsHasNoPositionLines)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Насосная")}));
    writeBytes(dbf + QStringLiteral("Насосная.dat"), crlfLines({InstrumentHeader, EmptyRow, EmptyRow, EmptyRow}));
    writeBytes(dbf + QStringLiteral("Vneshka.bin"), QByteArray());

    const QString text = Cp1251::decode(WholeBaseFile::build(dbf, WholeBaseFile::Layout::Sectioned).bytes);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\tОБЪЕКТЫ\r\n\tНасосная\r\n") + InstrumentHeader
                              + QStringLiteral("\r\n\t\r\n\tВНЕШНИЕ СВЯЗИ\r\n")))
        << text.toStdString();
}

// A tab change by the user while a cell of the open object is being typed into keeps what was
// typed: the object's table is saved before the tables are counted.
TEST(TabSwitchEdits, ObjectCellBeingEditedIsSavedByTheSwitch)
{
    TempProgram p;
    const QString dbf = p.makeBase();
    StringGrid object(14, 4);
    object.setRowCells(0, InstrumentHeader.split(QLatin1Char('\t')));
    object.setCells(ColName, 1, QStringLiteral("Манометр"));
    object.setCells(ColModel, 1, QStringLiteral("МП-100"));
    ASSERT_FALSE(TableFile::SaveGridToFile(dbf + QStringLiteral("Котельная.dat"), object));
    writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({QStringLiteral("Котельная")}));

    Form1 w(p.session);
    w.FormCreate();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTabWidget *pages = w.PageC1();
    const int objects = pages->indexOf(w.ctl(QStringLiteral("TS5")));
    pages->setTabText(objects, QStringLiteral("Котельная"));
    ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + QStringLiteral("Котельная.dat"), *w.grid(QStringLiteral("SG5"))));
    pages->setCurrentIndex(objects);
    GridView *view = w.view(QStringLiteral("SG5"));
    view->show();

    const QPoint cell = view->cellRect(ColModel, 1).center();
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, cell);
    QTest::mouseRelease(view->viewport(), Qt::MiddleButton, {}, cell);
    QLineEdit *editor = cellEditor(*view);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    typeKeys(editor, QStringLiteral("МП-160"));

    // The user clicks the reports tab.
    QTabBar *bar = pages->tabBar();
    const int reports = pages->indexOf(w.ctl(QStringLiteral("TS6")));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(reports).center());
    ASSERT_EQ(pages->currentIndex(), reports);

    StringGrid saved;
    ASSERT_FALSE(TableFile::LoadGridFromFile(dbf + QStringLiteral("Котельная.dat"), saved));
    EXPECT_EQ(saved.Cells(ColModel, 1), QStringLiteral("МП-160"));
    EXPECT_TRUE(w.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->toPlainText().contains(QStringLiteral("\tКОТЕЛЬНАЯ")));
    w.hide();
}

namespace {

struct WholeBaseWindow : ExportWindowFixture
{
};

} // namespace

// The Word table of an object names every position; a free one shows its parameter name alone.
TEST_F(WholeBaseWindow, ObjectToWordShowsFreePositionsByTheirParameterName)
{
    QTabWidget *pages = w.PageC1();
    pages->setTabText(pages->indexOf(w.ctl(QStringLiteral("TS5"))), QStringLiteral("Котельная"));
    StringGrid &positions = grid("SG5"), &names = grid("SG5C");
    const QStringList parameters = {QStringLiteral("Технологический параметр"), QStringLiteral("Давление пара"),
                                    QStringLiteral("Температура воды"), QStringLiteral("Уровень")};
    for (int r = 0; r < parameters.size(); ++r)
        names.setCells(0, r, parameters[r]);
    positions.setRowCells(2, WholeBaseFixture::tabbed(WholeBaseFixture::A).split(QLatin1Char('\t')));

    trigger("N16");

    const DocxView d = lastDocument();
    ASSERT_EQ(d.tables.size(), 1u);
    const auto &rows = d.tables[0].rows;
    ASSERT_GE(rows.size(), 4u);
    for (int r : {1, 3}) {
        QStringList only(14);
        only[0] = parameters[r];
        EXPECT_EQ(rows[size_t(r)], only) << r;
    }
    EXPECT_EQ(rows[2][0], QStringLiteral("Температура воды"));
    EXPECT_EQ(rows[2][ColModel], QStringLiteral("мп-100"));
}

// A word search leaves a later row selected; the statistic of the filtered list still counts
// every row of it.
TEST_F(WholeBaseWindow, SingleStatisticAfterASearchCountsTheWholeFilteredList)
{
    WholeBaseController *wb = WholeBaseController::of(w);
    wb->rebuildWholeBase(WholeBaseController::View::Schedule);
    w.ctl<QComboBox>(QStringLiteral("CmbSearch"))->setCurrentText(QStringLiteral("в Наименовании СИ"));
    w.ctl<QLineEdit>(QStringLiteral("sEditObr"))->setText(QStringLiteral("Манометр показывающий"));
    wb->sBtn_ShowDeviceClick();
    ASSERT_EQ(grid("SG9").RowCount(), 4); // W1, A and the empty last row

    w.ctl<QRadioButton>(QStringLiteral("sRadioButton0"))->setChecked(true);
    w.ctl<QLineEdit>(QStringLiteral("sEdit2"))->setText(QStringLiteral("котельная"));
    wb->sButton9Click();
    ASSERT_EQ(wb->SearchRow(), 2);
    ASSERT_EQ(grid("SG9").Row(), 2);

    trigger("ExportStat_Types");
    const DocxView d = lastDocument();
    // "МП-100" and "мп-100" are one type: both rows counted, the first one included.
    EXPECT_GE(d.paragraphs.indexOf(QRegularExpression(QStringLiteral("^мп-100\t\t2 шт\\.$"))), 0)
        << d.paragraphs.join('\n').toStdString();
    EXPECT_TRUE(d.paragraphs.contains(QStringLiteral("Типов и Марок: 1")));
}

TEST(SearchPanel, CarriesItsTitle)
{
    TempProgram p;
    p.makeBase();
    Form1 w(p.session);
    w.FormCreate();
    QStringList texts;
    for (const QLabel *l : w.ctl(QStringLiteral("sPanel4"))->findChildren<QLabel *>())
        texts.append(l->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("ПОИСК слова"))) << texts.join('|').toStdString();
}
