// The tab switch: the state totals of the whole base, the panels of each tab, the verification
// report and its printing.
#include "TestSupport.h"

#include "Dates.h"
#include "FileReads.h"
#include "Form1.h"
#include "ReportPrint.h"
#include "StateSummary.h"
#include "StringGrid.h"
#include "SummaryPanel.h"
#include "TabSwitchController.h"
#include "TableFile.h"
#include "VerificationReport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using StateSummary::Counts;

// Found by argument lookup, so it has to live in the namespace of the counts.
namespace VerificationState {
// Google Test picks this overload to print Counts in failure messages; the fields come out in the
// brace order used by the tables below: good, expiring, finished, without.
static void PrintTo(const Counts &c, std::ostream *os)
{
    *os << "{good " << c.good << ", expiring " << c.expiring << ", finished " << c.finished << ", without "
        << c.without << "}";
}
} // namespace VerificationState

namespace {

// The report's closing date reads 15.03.2024 because of this date.
const QDate Today(2024, 3, 15); // the fake clock's date

// An instrument line with the end of verification `daysAhead` from today; no value: no date.
QString inst(const QString &name, const QString &model, std::optional<int> daysAhead)
{
    // Fourteen tab-separated cells: 1 name, 2 model, 10 the text "12", 11 a date 365 days before
    // the end, 12 the end. With daysAhead 30 the end is 14.04.2024.
    QStringList cells(14);
    cells[1] = name;
    cells[2] = model;
    if (daysAhead) {
        cells[10] = QStringLiteral("12");
        cells[11] = Today.addDays(*daysAhead - 365).toString(QStringLiteral("dd.MM.yyyy"));
        cells[12] = Today.addDays(*daysAhead).toString(QStringLiteral("dd.MM.yyyy"));
    }
    return cells.join(QLatin1Char('\t'));
}

// A row with only a raw end text in column 12, to feed the parser something other than a written
// date.
QString withEnd(const QString &end)
{
    QStringList cells(14);
    cells[1] = QStringLiteral("Манометр");
    cells[2] = QStringLiteral("МП-100");
    cells[12] = end;
    return cells.join(QLatin1Char('\t'));
}

// The count of a table file of these lines.
Counts countOf(const QStringList &lines, int warnDays)
{
    // The lines are joined with CRLF and split back into rows; a true return from tableLines fails
    // the test.
    const QByteArray bytes = crlfLines(lines);
    std::vector<QByteArrayView> rows;
    EXPECT_FALSE(TableFile::tableLines(bytes, rows));
    return StateSummary::countTable(rows, Today, warnDays);
}

} // namespace

// One object or organisation table: the list counters' rules, and no "good" on the last row.
TEST(TableCount, CountingRulesOfOneTable)
{
    // The table shows the rules: an end today or earlier is finished, 1 to warnDays days ahead is
    // expiring, and 32 or more is good, so 31 with 30 days is in no class while 45 with 60 is in
    // two. On the last row good and without are not counted. A row with no type, or with an end
    // that is no date, is in no class.
    const struct {
        const char *what;
        QString row;
        bool last; // the row under test is the table's last row
        int warnDays;
        Counts expected;
    } cases[] = {
        {"yesterday", inst("М", "МП", -1), false, 30, {0, 0, 1, 0}},
        {"today", inst("М", "МП", 0), false, 30, {0, 0, 1, 0}},
        {"tomorrow", inst("М", "МП", 1), false, 30, {0, 1, 0, 0}},
        {"30 days", inst("М", "МП", 30), false, 30, {0, 1, 0, 0}},
        {"31 days: no class", inst("М", "МП", 31), false, 30, {0, 0, 0, 0}},
        {"32 days", inst("М", "МП", 32), false, 30, {1, 0, 0, 0}},
        {"45 days with 60: two classes", inst("М", "МП", 45), false, 60, {1, 1, 0, 0}},
        {"a year ahead on the last row", inst("М", "МП", 365), true, 30, {0, 0, 0, 0}},
        {"expiring on the last row", inst("М", "МП", 10), true, 30, {0, 1, 0, 0}},
        {"finished on the last row", inst("М", "МП", -5), true, 30, {0, 0, 1, 0}},
        {"both classes on the last row", inst("М", "МП", 45), true, 60, {0, 1, 0, 0}},
        {"no date", inst("М", "МП", std::nullopt), false, 30, {0, 0, 0, 1}},
        {"no date on the last row", inst("М", "МП", std::nullopt), true, 30, {0, 0, 0, 0}},
        {"a name without type", inst("М", "", std::nullopt), false, 30, {0, 0, 0, 0}},
        {"not a date", withEnd(QStringLiteral("31.02.2024")), false, 30, {0, 0, 0, 0}},
        {"text in the date", withEnd(QStringLiteral("скоро")), false, 30, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // An empty row after the tested one keeps it from being the last row.
        QStringList lines{InstrumentHeader, c.row};
        if (!c.last)
            lines.append(EmptyRow);
        EXPECT_EQ(countOf(lines, c.warnDays), c.expected) << c.what;
    }
}

TEST(TableCount, ListWalkCountsEachNamedTableOnceAndTellsWhatItCouldNotRead)
{
    QTemporaryDir dir;
    // The data folder sits inside the temporary one, so a "../" name points at a file that really
    // exists.
    const QString dbf = dir.path() + QStringLiteral("/DBF/");
    // An empty line between two names, a name without a table, an empty table file and a name
    // that would reach outside the data folder.
    writeBytes(dbf + QStringLiteral("Object.bin"),
               crlfLines({"Котельная", "", "Цех 1", "Склад ГСМ", "Пустой", "../Чужой"}));
    // 100 days is good, 10 expiring, and the 365-day row is last, so it is not good: {1,1,0,0}.
    writeBytes(dbf + QStringLiteral("Котельная.dat"),
               crlfLines({InstrumentHeader, inst("М", "МП", 100), inst("Т", "ТТ", 10), inst("Д", "АИР", 365)}));
    // Lines ended by CR alone count as lines.
    writeBytes(dbf + QStringLiteral("Цех 1.dat"),
               crlfLines({InstrumentHeader, inst("Д", "АИР", std::nullopt), inst("В", "В7", -3)}).replace("\r\n", "\r"));
    writeBytes(dbf + QStringLiteral("Пустой.dat"), QByteArray());
    // Readable and valid, so only its path keeps it from being counted.
    writeBytes(dir.path() + QStringLiteral("/Чужой.dat"), crlfLines({InstrumentHeader, inst("М", "МП", 100), EmptyRow}));

    FileReads reads;
    const StateSummary::Group g = StateSummary::countList(dbf + QStringLiteral("Object.bin"), dbf, reads, Today, 30);

    // Five places remain once the empty line is gone, in list order.
    ASSERT_EQ(g.places.size(), 5);
    EXPECT_EQ(g.places[0].name, QStringLiteral("Котельная"));
    EXPECT_EQ(g.places[0].counts, (Counts{1, 1, 0, 0}));
    EXPECT_EQ(g.places[1].counts, (Counts{0, 0, 1, 1}));
    EXPECT_FALSE(g.places[2].found);
    EXPECT_FALSE(g.places[2].failure) << "a name without a table is no fault";
    EXPECT_TRUE(g.places[3].failure);
    EXPECT_TRUE(g.places[4].failure);
    // The total sums only the two read tables: {1,1,0,0} plus {0,0,1,1}.
    EXPECT_EQ(g.total, (Counts{1, 1, 1, 1}));
    ASSERT_EQ(g.failures.size(), 2);
    EXPECT_TRUE(g.failures[0].contains(QStringLiteral("Пустой.dat"))) << g.failures[0].toStdString();
    EXPECT_TRUE(g.failures[1].contains(QStringLiteral("../Чужой"))) << g.failures[1].toStdString();
    // The last table actually read, not the last name in the list.
    EXPECT_EQ(g.lastLoaded, dbf + QStringLiteral("Цех 1.dat"));

    // A missing list yields zero counts.
    EXPECT_EQ(StateSummary::countList(dbf + QStringLiteral("Vneshka.bin"), dbf, reads, Today, 30).total, Counts{});

    // A list that is no regular file is named, never taken for an empty list nor read through.
    ASSERT_TRUE(QFile::link(dbf + QStringLiteral("Object.bin"), dbf + QStringLiteral("Vneshka.bin")));
    // The link is refused before being read, so no place appears and the failure names the native
    // path.
    const StateSummary::Group linked = StateSummary::countList(dbf + QStringLiteral("Vneshka.bin"), dbf, reads, Today, 30);
    EXPECT_TRUE(linked.places.isEmpty());
    ASSERT_EQ(linked.failures.size(), 1);
    EXPECT_TRUE(linked.failures[0].contains(QDir::toNativeSeparators(dbf + QStringLiteral("Vneshka.bin"))))
        << linked.failures[0].toStdString();
}

TEST(VerificationReport, UpperCaseOfTheCodePage)
{
    // Cyrillic letters including ё are raised, Latin too, and µ is left as it is.
    EXPECT_EQ(VerificationReport::upperCase(QStringLiteral("Цех 1 ёлка Boiler µ")), QStringLiteral("ЦЕХ 1 ЁЛКА BOILER µ"));
}

TEST(VerificationReport, FailedTableIsNamedNotCountedAsZero)
{
    // One place with a failure text and no counts, as countList reports an unreadable table.
    VerificationReport::Input in;
    in.today = Today;
    StateSummary::PlaceCount bad;
    bad.name = QStringLiteral("Котельная");
    bad.failure = QStringLiteral("Котельная.dat: Файл пуст");
    in.objects.places = {bad};
    in.objects.failures = {*bad.failure};
    const QStringList lines = VerificationReport::lines(in);
    // indexOf gives -1 when absent; the assert stops before any indexing with it.
    const qsizetype at = lines.indexOf(QStringLiteral("\tКОТЕЛЬНАЯ"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(lines[at + 1], QStringLiteral("\tТаблица не прочитана: Котельная.dat: Файл пуст"));
    EXPECT_EQ(lines[at + 2], QStringLiteral("\t") + QString(88, QLatin1Char('-')));
    // The next-to-last line tells how many tables were not read; the date line follows it.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("\tИтоги неполны: не прочитано таблиц: 1"));
}

namespace {

// A small base: two lists with instruments, two objects, one organisation.
class TabSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base's Guard.cat supplies the organisation name that heads the report.
        dbf = p.makeBase();
        writeBytes(dbf + QStringLiteral("Guard.cat"),
                   crlfLines({"", "", "Date or Quarter", "ООО Ромашка", "Лаборатория", "500", "30", "FTPsave_No"}));
        // Warehouse: 100 days good, 10 expiring, no date without: block(1,1,0,1).
        writeBytes(dbf + QStringLiteral("Приборы КИП и А СКЛАД.dat"),
                   crlfLines({InstrumentHeader, inst("Манометр", "МП-100", 100), inst("Термометр", "ТТЖ", 10),
                              inst("Датчик", "АИР", std::nullopt), EmptyRow}));
        writeBytes(dbf + QStringLiteral("Приборы КИП и А в ПОВЕРКУ.dat"),
                   crlfLines({InstrumentHeader, inst("Вольтметр", "В7", -1), EmptyRow}));
        // Two objects; Котельная's 365-day instrument is on its last row, so it adds to no class.
        writeBytes(dbf + QStringLiteral("Object.bin"), crlfLines({"Котельная", "Цех 1"}));
        writeBytes(dbf + QStringLiteral("Котельная.dat"),
                   crlfLines({InstrumentHeader, inst("Манометр", "МП-100", 100), EmptyRow, inst("Датчик", "АИР", 365)}));
        // Цех 1: the no-date row is without, the last row is finished 30 days ago: (0,0,1,1).
        writeBytes(dbf + QStringLiteral("Цех 1.dat"),
                   crlfLines({InstrumentHeader, inst("Датчик", "АИР", std::nullopt), inst("Вольтметр", "В7", -30)}));
        writeBytes(dbf + QStringLiteral("Vneshka.bin"), crlfLines({"ООО Поверка"}));
        // The organisation's only instrument ends in 30 days, within the warning period:
        // (0,1,0,0).
        writeBytes(dbf + QStringLiteral("ООО Поверка.dat"),
                   crlfLines({InstrumentHeader, inst("Манометр", "МП-60", 30), EmptyRow}));
        w = std::make_unique<Form1>(p.session);
        w->FormCreate();
        // The controller is found as a child of the window, so tests can call it directly.
        tabs = w->findChild<TabSwitchController *>();
        ASSERT_NE(tabs, nullptr);
    }
    // The tab comes forward, or the switch runs again for the tab shown.
    void show(const char *tab)
    {
        // QTabWidget emits no change signal when asked for the tab it already shows, so then the
        // switch is called directly.
        QTabWidget *pages = w->PageC1();
        const int index = pages->indexOf(w->ctl(QString::fromLatin1(tab)));
        if (pages->currentIndex() == index)
            tabs->PageC1Change();
        else
            pages->setCurrentIndex(index);
    }
    // Reads a line edit by object name.
    QString text(const char *box) const { return w->ctl<QLineEdit>(QString::fromLatin1(box))->text(); }
    // The sixteen boxes row by row: good, expiring, finished, without; columns metrology, objects,
    // organisations, total.
    QStringList summary() const
    {
        // Four strings, one per row of boxes, with cells joined by spaces, e.g. "1 1 0 2".
        QStringList out;
        for (const auto &row : SummaryBoxes) {
            QStringList cells;
            for (const char *box : row)
                cells.append(text(box));
            out.append(cells.join(QLatin1Char(' ')));
        }
        return out;
    }
    QString memo() const { return w->ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->toPlainText(); }
    // isHidden reads the widget's own flag, so this works before the window is shown.
    bool shown(const char *name) const { return !w->ctl(QString::fromLatin1(name))->isHidden(); }

    // Declared before the window pointer, so the window is destroyed first, while the session it
    // was built from still exists.
    TempProgram p;
    QString dbf;
    std::unique_ptr<Form1> w;
    TabSwitchController *tabs = nullptr;
};

QString block(int good, int expiring, int finished, int without)
{
    // The four report lines of one table or total, each with its label and tab padding.
    return QStringLiteral("\tГодных     \t\t\t%1\n\tПоверка истекает   \t\t%2\n\tПоверка завершена\t\t%3\n\tБез поверки\t\t\t%4")
        .arg(good)
        .arg(expiring)
        .arg(finished)
        .arg(without);
}

} // namespace

TEST_F(TabSwitch, ReportOfASmallBaseByteForByte)
{
    // The boxes keep their initial "0000" until a switch counts the base.
    EXPECT_EQ(text("Edit40"), QStringLiteral("0000")); // nothing counted before the first switch
    show("TS6");

    // 53 '=' after the heading and after metrology, 52 after the object, organisation and
    // whole-base totals, and 88 '-' after each table.
    const QString longRuler = QStringLiteral("\t") + QString(53, QLatin1Char('='));
    const QString shortRuler = QStringLiteral("\t") + QString(52, QLatin1Char('='));
    const QString dashes = QStringLiteral("\t") + QString(88, QLatin1Char('-'));
    // Every object repeats the "ОБЪЕКТЫ:" title. The base totals (2,2,2,2) are metrology
    // (1,1,1,1), objects (1,0,1,1) and the organisation (0,1,0,0). Nine instruments count, the
    // classless 365-day one included.
    const QStringList expected = {
        QStringLiteral("\tООО Ромашка"),
        QStringLiteral("\tОТЧЕТ О ПОВЕРКЕ ПРИБОРОВ"),
        longRuler,
        QStringLiteral("\tПриборы КИП и А СКЛАД:"),
        block(1, 1, 0, 1),
        dashes,
        QStringLiteral("\tПриборы КИП и А в ПОВЕРКУ:"),
        block(0, 0, 1, 0),
        dashes,
        QStringLiteral("\tПриборы КИП и А в РЕМОНТ:"),
        block(0, 0, 0, 0),
        dashes,
        QStringLiteral("\tПриборы КИП и А на СПИСАНИЕ:"),
        block(0, 0, 0, 0),
        dashes,
        QStringLiteral("\tВСЕГО в МЕТРОЛОГИИ:"),
        block(1, 1, 1, 1),
        longRuler,
        QStringLiteral("\tОБЪЕКТЫ:"),
        QStringLiteral("\tКОТЕЛЬНАЯ"),
        block(1, 0, 0, 0), // the instrument on the last position is not "good"
        dashes,
        QStringLiteral("\tОБЪЕКТЫ:"),
        QStringLiteral("\tЦЕХ 1"),
        block(0, 0, 1, 1),
        dashes,
        QStringLiteral("\tВСЕГО на ОБЪЕКТАХ:"),
        block(1, 0, 1, 1),
        shortRuler,
        QStringLiteral("\tВНЕШНИЕ СВЯЗИ:"),
        QStringLiteral("\tООО ПОВЕРКА"),
        block(0, 1, 0, 0),
        dashes,
        QStringLiteral("\tВСЕГО на ВНЕШНИХ СВЯЗЯХ:"),
        block(0, 1, 0, 0),
        shortRuler,
        QStringLiteral("\tВСЕГО В БАЗЕ:"),
        QStringLiteral("\tОбъектов\t\t\t2"),
        QStringLiteral("\tОрганизаций\t\t\t1"),
        QStringLiteral("\tПриборов\t\t\t9"),
        block(2, 2, 2, 2),
        shortRuler,
        QStringLiteral("\tОтчет составлен:\t15.03.2024"),
    };
    // Lines are joined without a final newline, and the cursor is put at the start of the text.
    EXPECT_EQ(memo(), expected.join(QLatin1Char('\n')));
    EXPECT_EQ(w->ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->textCursor().position(), 0);

    // The panel holds the same totals; the metrology column is what the list tabs show.
    EXPECT_EQ(summary(), QStringList({"1 1 0 2", "1 0 1 2", "1 1 0 2", "1 1 0 2"}));
    // These four boxes match the warehouse list's counts, 1, 1, 0, 1.
    EXPECT_EQ(QStringList({text("Edit34"), text("Edit1"), text("Edit4"), text("Edit24")}),
              QStringList({"1", "1", "0", "1"}));
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();

    // Leaving the tab keeps the report; typing into it is lost at the next entry.
    w->ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->appendPlainText(QStringLiteral("от руки"));
    show("TS1");
    EXPECT_TRUE(memo().endsWith(QStringLiteral("от руки")));
    show("TS6");
    EXPECT_EQ(memo(), expected.join(QLatin1Char('\n')));
}

TEST_F(TabSwitch, EveryTabRecountsFromTheFiles)
{
    show("TS2");
    EXPECT_EQ(summary(), QStringList({"1 1 0 2", "1 0 1 2", "1 1 0 2", "1 1 0 2"}));
    // A table changed on disk and a wider warning period show at the next switch.
    writeBytes(dbf + QStringLiteral("ООО Поверка.dat"),
               crlfLines({InstrumentHeader, inst("Манометр", "МП-60", 45), inst("Манометр", "МП-60", -2), EmptyRow}));
    // The warning period is read from the session at every switch.
    p.session.WarnDays = QStringLiteral("60");
    show("TS9");
    // 45 days ahead is both good and expiring with 60 days of warning.
    EXPECT_EQ(summary(), QStringList({"1 1 1 3", "1 0 1 2", "1 1 1 3", "1 1 0 2"}));
}

TEST_F(TabSwitch, BaseWithoutObjectsAndOrganisations)
{
    // An empty object list and no organisation list leave only the metrology column counted.
    writeBytes(dbf + QStringLiteral("Object.bin"), QByteArray());
    QFile::remove(dbf + QStringLiteral("Vneshka.bin"));
    show("TS6");
    EXPECT_EQ(summary(), QStringList({"1 0 0 1", "1 0 0 1", "1 0 0 1", "1 0 0 1"}));
    // The totals of objects follow the metrology ruler directly.
    EXPECT_TRUE(memo().contains(QStringLiteral("\t") + QString(53, QLatin1Char('=')) + QStringLiteral("\n\tВСЕГО на ОБЪЕКТАХ:")));
}

TEST_F(TabSwitch, UnreadableTableIsReportedAndLeftOutOfTheTotals)
{
    // An empty table cannot be read; its place is reported once and left out of the sums.
    writeBytes(dbf + QStringLiteral("Цех 1.dat"), QByteArray());
    show("TS6");
    ASSERT_EQ(p.prompts.log.size(), 1);
    EXPECT_TRUE(p.prompts.log[0].startsWith(QStringLiteral("error: Не удалось прочитать таблицы")));
    EXPECT_TRUE(p.prompts.log[0].contains(QStringLiteral("Цех 1.dat")));
    EXPECT_TRUE(memo().contains(QStringLiteral("\tЦЕХ 1\n\tТаблица не прочитана: ")));
    EXPECT_TRUE(memo().contains(QStringLiteral("\tИтоги неполны: не прочитано таблиц: 1\n\tОтчет составлен:")));
    // Only Котельная's good instrument remains in the objects' count.
    EXPECT_EQ(text("Edit41"), QStringLiteral("1")); // Котельная alone
}

TEST_F(TabSwitch, SwitchResetsRemarkHeadersAndModes)
{
    // Remark text, report mode, mode box and grid headers are set by hand so the next switch can
    // be seen resetting each of them.
    show("TS2");
    w->ctl<QLineEdit>(QStringLiteral("sEdit1"))->setText(QStringLiteral("примечание"));
    w->ctl<QRadioButton>(QStringLiteral("sRBlog"))->setChecked(true);
    w->ctl<QCheckBox>(QStringLiteral("ModeBox1"))->setChecked(true);
    w->grid(QStringLiteral("SG1"))->setCells(0, 0, QStringLiteral("x"));
    w->grid(QStringLiteral("SG5"))->setCells(0, 7, QStringLiteral("7"));
    show("TS3");
    EXPECT_TRUE(text("sEdit1").isEmpty());
    EXPECT_TRUE(w->ctl<QRadioButton>(QStringLiteral("sRBreport"))->isChecked());
    EXPECT_FALSE(w->ctl<QCheckBox>(QStringLiteral("ModeBox1"))->isChecked());
    // The header cell is written again, and SG5's cell (0,7) cleared.
    EXPECT_EQ(w->grid(QStringLiteral("SG1"))->Cells(0, 0), QStringLiteral("№"));
    EXPECT_TRUE(w->grid(QStringLiteral("SG5"))->Cells(0, 7).isEmpty());
    EXPECT_EQ(w->grid(QStringLiteral("SG9"))->Cells(0, 0), QStringLiteral("Локализация  СИ"));
}

// Whoever brings a tab forward, the user or a command, the switch runs and the tab shows its
// own panels.
TEST_F(TabSwitch, RunsForEveryChangeOfTab)
{
    // The window is shown so the tab bar has real geometry for clicks and keys.
    w->show();
    QTabWidget *pages = w->PageC1();
    EXPECT_TRUE(shown("sPanel6")) << "the warehouse after the start";
    EXPECT_FALSE(shown("sPanel2")) << "the warehouse after the start";
    // The remark is cleared by a change made through setCurrentIndex, which proves the tab's
    // change signal runs the switch.
    w->ctl<QLineEdit>(QStringLiteral("sEdit1"))->setText(QStringLiteral("у Петрова"));
    pages->setCurrentIndex(pages->indexOf(w->ctl(QStringLiteral("TS6"))));
    EXPECT_TRUE(text("sEdit1").isEmpty());
    EXPECT_TRUE(memo().startsWith(QStringLiteral("\tООО Ромашка\n")));

    QTabBar *bar = pages->tabBar();
    // A click on the first tab, then a Right key from TS6, which lands on TS9, the tab after it.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    ASSERT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(shown("sPanel6"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(pages->indexOf(w->ctl(QStringLiteral("TS6")))).center());
    QTest::keyClick(bar, Qt::Key_Right);
    ASSERT_EQ(pages->currentWidget(), w->ctl(QStringLiteral("TS9")));
    EXPECT_TRUE(shown("sPanel4"));

    // Each command starts from TS6, so it always changes the tab; its tab and panels are then
    // checked.
    const struct
    {
        const char *command;
        const char *tab;
        std::vector<const char *> shown, hidden;
    } commands[] = {
        {"N1", "TS5", {"sPanel2", "sPanel5", "Label9"}, {"sPanel6", "sPanel4", "sPanel3"}},
        {"D1", "TS8", {"sPanel2", "sPanel_VS"}, {"sPanel6", "sPanel4", "sPanel3", "Label9"}},
        {"N18", "TS1", {"sPanel6"}, {"sPanel2", "sPanel4", "sPanel3", "Label9"}},
    };
    for (const auto &c : commands) {
        show("TS6");
        w->findChild<QAction *>(QString::fromLatin1(c.command))->trigger();
        EXPECT_EQ(pages->currentWidget(), w->ctl(QString::fromLatin1(c.tab))) << c.command;
        for (const char *n : c.shown)
            EXPECT_TRUE(shown(n)) << c.command << " shows " << n;
        for (const char *n : c.hidden)
            EXPECT_FALSE(shown(n)) << c.command << " hides " << n;
    }
}

TEST_F(TabSwitch, WholeBaseTabsAreBuiltAfreshOnEntry)
{
    // Collects column 1 of every row of a grid, header included.
    auto names = [this](const char *grid) {
        QStringList out;
        const StringGrid *g = w->grid(QString::fromLatin1(grid));
        for (int r = 0; r < g->RowCount(); ++r)
            out.append(g->Cells(1, r));
        return out;
    };
    show("TS7");
    EXPECT_TRUE(names("SG7").contains(QStringLiteral("Вольтметр")));
    EXPECT_TRUE(w->ctl(QStringLiteral("SG7"))->isVisibleTo(w.get()));
    // The organisation table changes on disk after SG7 was built; TS9 must read it again on entry.
    writeBytes(dbf + QStringLiteral("ООО Поверка.dat"), crlfLines({InstrumentHeader, inst("Частотомер", "Ч3", 30), EmptyRow}));
    show("TS9");
    EXPECT_TRUE(names("SG9").contains(QStringLiteral("Частотомер")));
    // The whole-base grid on TS9 is built with no fixed column.
    EXPECT_EQ(w->grid(QStringLiteral("SG9"))->FixedCols(), 0);
}

TEST_F(TabSwitch, GridsThatDidNotChangeAreRefittedWithoutReadingTheirRows)
{
    // Visiting each tab once fills the fit cache, so the next switch can fit from it.
    show("TS7");
    show("TS1");
    const QStringList fitted = {"SG1", "SG2", "SG3", "SG4", "SG5", "SG7", "SG8", "SG9"};
    show("TS2");
    // rowsRead 0 means the columns were fitted from the cache without reading rows.
    for (const QString &g : fitted)
        EXPECT_EQ(w->fitCache(g).rowsRead, 0) << g.toStdString();

    // A changed list is measured again, and only that one.
    w->grid(QStringLiteral("SG2"))->setCells(3, 1, QStringLiteral("123456789012345"));
    show("TS3");
    // One changed cell makes SG2 read all its rows, and leaves the other grids untouched.
    EXPECT_EQ(w->fitCache(QStringLiteral("SG2")).rowsRead, w->grid(QStringLiteral("SG2"))->RowCount());
    EXPECT_EQ(w->fitCache(QStringLiteral("SG1")).rowsRead, 0);
    EXPECT_EQ(w->fitCache(QStringLiteral("SG7")).rowsRead, 0);

    // The whole base is built afresh on entry, so it is measured afresh.
    show("TS7");
    // TS7 rebuilds SG7 on entry, so every row is read again.
    EXPECT_EQ(w->fitCache(QStringLiteral("SG7")).rowsRead, w->grid(QStringLiteral("SG7"))->RowCount());
}

TEST_F(TabSwitch, PanelsOfEachTab)
{
    const struct {
        const char *tab;
        std::vector<const char *> shown, hidden;
    } cases[] = {
        {"TS1", {"sPanel6", "sLabel2", "sEdit1", "sButton11"},
         {"sPanel2", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
        {"TS2", {"sLabel2", "sEdit1", "sButton11"},
         {"sPanel6", "sPanel2", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
        {"TS3", {"sLabel2", "sEdit1", "sButton11", "Label2"}, {"sPanel6", "sPanel2", "BtnDelSpis", "sPanel3"}},
        {"TS4", {"BtnDelSpis", "sLabel2", "sEdit1", "Label2"}, {"sPanel6", "sPanel2", "sPanel4", "sPanel3", "sPanel8"}},
        {"TS5", {"sPanel2", "Label2", "sEdit1", "Label9", "sDateEdit3", "sPanel5"},
         {"sPanel6", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8"}},
        {"TS8", {"sPanel2", "Label2", "sEdit1", "Label12", "EditRen_VS", "sPanel_VS"},
         {"sPanel6", "BtnDelSpis", "sPanel3", "Label9", "sDateEdit3"}},
        {"TS7", {"sPanel3", "ModeBox1", "SG7"}, {"sPanel6", "sPanel2", "sLabel2", "sEdit1", "sButton11", "sPanel8"}},
        {"TS6", {"sPanel3", "sPanel8"}, {"sPanel6", "sPanel2", "sEdit1", "ModeBox1", "Label16", "sPanel9"}},
        {"TS9", {"sPanel3", "sPanel4"}, {"sPanel6", "Label2", "sEdit1", "ModeBox1", "sPanel8"}},
    };
    // Tabs are visited in table order; each checks only its listed controls and says nothing of
    // the rest.
    for (const auto &c : cases) {
        show(c.tab);
        for (const char *n : c.shown)
            EXPECT_TRUE(shown(n)) << c.tab << " shows " << n;
        for (const char *n : c.hidden)
            EXPECT_FALSE(shown(n)) << c.tab << " hides " << n;
    }
    // The schedule tab leaves the write-off button and the date editor as they were.
    show("TS4");
    // Going from TS4 to TS9 does not hide the write-off button that TS4 showed.
    show("TS9");
    EXPECT_TRUE(shown("BtnDelSpis"));
}

TEST_F(TabSwitch, WindowKeepsItsSizeOnEveryTab)
{
    // The panels of the tab that is left go before those of the new one come: were both there
    // for a moment, the window would grow to hold them all and stay wider than it was drawn.
    w->show();
    // 1251 is the width the window is drawn with; no tab change may widen it.
    ASSERT_EQ(w->width(), 1251);
    for (const char *tab : {"TS1", "TS2", "TS3", "TS4", "TS5", "TS8", "TS7", "TS6", "TS9", "TS6", "TS1", "TS9", "TS5"}) {
        show(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->width(), 1251) << tab;
    }
}

TEST_F(TabSwitch, ChoosersComeBackOnlyWhileNothingIsOpen)
{
    QTabWidget *pages = w->PageC1();
    const int objects = pages->indexOf(w->ctl(QStringLiteral("TS5")));
    // A tab caption other than its default makes the switch leave that tab's hidden chooser
    // hidden.
    pages->setTabText(objects, QStringLiteral("Котельная"));
    w->setControlVisible("sPanel5", false);
    show("TS5");
    EXPECT_FALSE(shown("sPanel5"));
    const int orgs = pages->indexOf(w->ctl(QStringLiteral("TS8")));
    pages->setTabText(orgs, QStringLiteral("ООО Поверка"));
    w->setControlVisible("sPanel_VS", false);
    show("TS8");
    EXPECT_FALSE(shown("sPanel_VS"));
    // Shown panels are never hidden by the switch.
    pages->setTabText(objects, QStringLiteral("ОБЪЕКТЫ"));
    show("TS5");
    show("TS1");
    EXPECT_TRUE(shown("sPanel5"));
}

TEST_F(TabSwitch, ReadOnlyShowsNothingThatEdits)
{
    // The flag is set after the window was built; the switch reads it on each tab change.
    p.session.readOnlyRun = true;
    for (const char *tab : {"TS1", "TS2", "TS3", "TS4", "TS5", "TS8", "TS7", "TS6", "TS9"}) {
        show(tab);
        // No tab may show any of these add, delete, rename or edit controls while the run is
        // read-only.
        for (const char *n : {"sPanel6", "sPanel2", "sLabel2", "sEdit1", "sButton11", "BtnDelSpis", "Label9",
                              "sDateEdit3", "BtnAdd0", "BtnDel0", "BtnRen", "Label11", "sLabel3", "BtnAdd_VS",
                              "BtnDel_VS", "BtnRen_VS", "Label12", "EditRen_VS"})
            EXPECT_FALSE(shown(n)) << tab << " hides " << n;
    }
    show("TS7");
    EXPECT_FALSE(shown("ModeBox1"));
    // The flag is tested at each switch.
    p.session.readOnlyRun = false;
    // Clearing the flag brings the mode box back at the next switch.
    show("TS7");
    EXPECT_TRUE(shown("ModeBox1"));
}

// ---- Printing ----

TEST(ReportPrint, LinesWrapAndPagesFill)
{
    // Ten pixels a character, tab stops every 40, 100 pixels a line, three lines a page.
    const ReportPrint::Page page{100, 12, 3, 40};
    const ReportPrint::Advance ten = [](QChar) { return 10; };
    // 40 for the first tab, 60 after "ab", the next tab stop at 80, then "c" ends at 90.
    EXPECT_EQ(ReportPrint::textWidth(QStringLiteral("\tab\tc"), ten, 40), 90);

    // "\tГодных" is exactly 100 and fits. The 25 characters split as 10, 10, 5. In "\t\t\tX" the
    // third tab would reach 120, so that tab starts a line on a new page.
    const QList<QStringList> pages = ReportPrint::layOut(
        {QStringLiteral("\tГодных"), QStringLiteral("0123456789abcdefghijklmno"), QString(), QStringLiteral("\t\t\tX")},
        page, ten);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], QStringList({"\tГодных", "0123456789", "abcdefghij"}));
    EXPECT_EQ(pages[1], QStringList({"klmno", "", "\t\t"}));
    // The TAB that would pass the edge starts the next line.
    EXPECT_EQ(pages[2], QStringList({"\tX"}));
    // No lines give no pages.
    EXPECT_TRUE(ReportPrint::layOut({}, page, ten).isEmpty());
}

namespace {

int pdfPages(const QByteArray &pdf)
{
    // Counts "/Type /Page" objects; the [^s] excludes "/Pages" tree nodes.
    return int(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

} // namespace

TEST_F(TabSwitch, ReportPrintsThroughTheChosenPrinter)
{
    show("TS6");
    const QString pdf = p.path(QStringLiteral("report.pdf"));
    int asked = 0;
    bool accept = true;
    // The choice stands in for the printer dialog: it points the printer at a PDF file and returns
    // whether to print.
    tabs->setPrinterChoice([&](QPrinter &printer) {
        ++asked;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return accept;
    });
    QAction *print = w->findChild<QAction *>(QStringLiteral("PopUpPrint6"));

    accept = false;
    print->trigger();
    EXPECT_EQ(asked, 1);
    // A refused choice leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(pdf)) << "cancel prints nothing";

    accept = true;
    print->trigger();
    EXPECT_TRUE(readBytes(pdf).startsWith("%PDF"));
    EXPECT_GE(pdfPages(readBytes(pdf)), 1);

    // A few lines fill one page.
    w->ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->setPlainText(QStringLiteral("\tОдин\n\tДва\n\tТри"));
    print->trigger();
    // Three short lines fit on a single page.
    EXPECT_EQ(pdfPages(readBytes(pdf)), 1);

    // A long memo goes on over several pages.
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("\tстрока %1").arg(i));
    w->ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->setPlainText(many.join(QLatin1Char('\n')));
    print->trigger();
    // 300 lines need more than two pages.
    EXPECT_GT(pdfPages(readBytes(pdf)), 2);

    // An empty memo still opens and closes a job.
    QFile::remove(pdf);
    w->ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))->clear();
    print->trigger();
    // The file was removed first, so a new PDF shows a job ran even for an empty memo.
    EXPECT_TRUE(readBytes(pdf).startsWith("%PDF"));
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();
}

TEST_F(TabSwitch, PrintDialogOffersAPdfFileAndFailuresSayWhy)
{
    show("TS6");
    QAction *print = w->findChild<QAction *>(QStringLiteral("PopUpPrint6"));
    const QString pdf = p.path(QStringLiteral("Отчет.pdf"));

    // The real dialog: its printer list ends in the PDF file, which the user names.
    bool offered = false;
    // The pending timer owns the answer, which sees itself weakly (or it never goes).
    const auto answer = std::make_shared<std::function<void(int)>>();
    *answer = [&, self = std::weak_ptr(answer)](int triesLeft) {
        // The dialog may not be open yet; the lambda polls every 10 ms, up to 500 times.
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (auto again = self.lock(); again && triesLeft > 0)
                QTimer::singleShot(10, [again, triesLeft] { (*again)(triesLeft - 1); });
            return;
        }
        offered = dialog->testOption(QAbstractPrintDialog::PrintToFile);
        auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
        auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
        if (printers && file) {
            // The last printer entry is chosen and the file name typed; without these widgets the
            // dialog is rejected and the checks below fail.
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(pdf);
            dialog->accept();
        } else {
            dialog->reject();
        }
    };
    // Queued before trigger, so the first attempt runs inside the modal loop the dialog starts.
    QTimer::singleShot(0, [answer] { (*answer)(500); });
    print->trigger();
    EXPECT_TRUE(offered);
    EXPECT_TRUE(readBytes(pdf).startsWith("%PDF"));
    EXPECT_TRUE(p.prompts.log.isEmpty()) << p.prompts.log.join('\n').toStdString();

    // A file that cannot be written names the file and why.
    const QString nowhere = p.path(QStringLiteral("нет такой папки/Отчет.pdf"));
    // The folder does not exist, so writing the PDF fails.
    tabs->setPrinterChoice([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(nowhere);
        return true;
    });
    print->trigger();
    // The message names the file, then after a CR the missing folder.
    EXPECT_EQ(p.prompts.log, QStringList{QStringLiteral("error: Отчет не напечатан: не удалось записать файл ") + nowhere
                                         + QStringLiteral("\r(папки ") + p.path(QStringLiteral("нет такой папки"))
                                         + QStringLiteral(" нет).")});
}

// Counting reads every end date of the base through the quick form of the date parser: it must
// agree with the calendar on every day, and refuse what is no date.
TEST(EndDates, WrittenDatesParseAsTheCalendarSays)
{
    // Every day from late 1899 to early 2101 is written as dd.MM.yyyy and must parse back to the
    // same date, covering 1900 (no leap day) and 2000 (leap day).
    for (QDate d(1899, 12, 25); d <= QDate(2101, 1, 5); d = d.addDays(1))
        ASSERT_EQ(Dates::parse(QByteArrayView(d.toString(QStringLiteral("dd.MM.yyyy")).toLatin1())), d) << d.toString().toStdString();
    // Refused: 29 February of 2023 and 1900, 31 April, day or month 0, month 13, year 0000, a
    // letter, dashes, and a five-digit year.
    for (const char *bad : {"29.02.2023", "29.02.1900", "31.04.2024", "00.01.2024", "01.13.2024", "01.00.2024",
                            "01.01.0000", "1a.01.2024", "01-01-2024", "01.01.20245"})
        EXPECT_FALSE(Dates::parse(QByteArrayView(bad))) << bad;
    EXPECT_EQ(Dates::parse(QByteArrayView("29.02.2000")), QDate(2000, 2, 29));
    // Single-digit day and month and surrounding spaces are accepted.
    EXPECT_EQ(Dates::parse(QByteArrayView(" 1.3.2024 ")), QDate(2024, 3, 1));
}
