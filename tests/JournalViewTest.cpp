/*
 * Checks the journal view of the main window: which colour each record gets from its event word,
 * how the record count is weighed against the size setting, how the journal grid takes the
 * report's place, how clearing rewrites the journal from its template, and how one instrument's
 * history is found by its factory or inventory number. JournalWindow builds a Form1 on a temporary
 * base, writes the journal as template bytes plus CRLF records, and drives controls by object
 * name. Each test then compares grid cells, control visibility, the recorded prompt log and the
 * journal's bytes.
 */
#include "TestSupport.h"

#include "CellPainter.h"
#include "Form1.h"
#include "JournalController.h"
#include "JournalView.h"
#include "StringGrid.h"
#include "TabSwitchController.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// The stamp that the clearing test expects in the single record it writes.
const QString Stamp = QStringLiteral("15.03.2024 10:20:30");

// A journal record: stamp, word, then the row's columns 1 .. 13 with the given numbers.
QString record(const QString &word, const QString &factory, const QString &inventory)
{
    // The trailing TAB brings the count to 14 TABs, so 15 cells with an empty last one. The word
    // lands in column 1, the factory number in column 4 and the inventory number in column 5;
    // those last two are the columns the history search compares.
    return QStringLiteral("01.03.2024 09:00:00\t") + word + QStringLiteral("\tМанометр\tМП-100\t") + factory
        + QLatin1Char('\t') + inventory + QStringLiteral("\t-\t0-10\t0,2\t1,5\t2019\t12\t01.03.2024\t01.03.2025\t");
}

QString shortRecord(const QString &word)
{
    // Only two cells, so padded() adds 13 TABs before comparing it with a grid row.
    return QStringLiteral("01.03.2024 09:00:00\t") + word;
}

// Object record: the word, thirteen TABs, the description.
QString objectRecord(const QString &description)
{
    // One TAB after the stamp plus 13 more makes 14, so the description lands in column 14, the
    // last one, and no record number column holds a value.
    return QStringLiteral("01.03.2024 09:00:00\tОбъект") + QString(13, QLatin1Char('\t')) + description;
}

// The main window on a selected base; the journal is replaced by the records a test gives.
class JournalWindow
{
public:
    // The prompt log is cleared after FormCreate, so nothing said during start-up counts against a
    // test. The controller is found by its object name so that a test can call its slots directly.
    JournalWindow()
    {
        dbf = p.makeBase();
        w = std::make_unique<Form1>(p.session);
        w->setTextWidth(sevenPerByte);
        w->FormCreate();
        p.prompts.log.clear();
        journal = w->findChild<JournalController *>(QStringLiteral("JournalController"));
    }

    QString history() const { return dbf + QStringLiteral("History.dat"); }
    QByteArray mask() const { return readBytes(dbf + QStringLiteral("MaskHistory.dat")); }
    // Each journal begins with the template's bytes, the same way clearing leaves it, and the
    // records follow as CRLF lines.
    void setJournal(const QStringList &records) { writeBytes(history(), mask() + crlfLines(records)); }
    // The journal shown by its radio button under the size limit of the settings.
    void showLog(const char *limit)
    {
        // The limit is set before the radio button is checked, because checking it loads the
        // journal and weighs its size right then.
        p.session.LogSizeLimit = QString::fromUtf8(limit);
        w->ctl<QRadioButton>(QStringLiteral("sRBlog"))->setChecked(true);
    }
    // Every record is "Добавлен" with factory numbers З-0, З-1 and so on, so the only thing that
    // changes between cases is the count.
    void setRecordCount(int n)
    {
        QStringList records;
        for (int i = 0; i < n; ++i)
            records.append(record(QStringLiteral("Добавлен"), QStringLiteral("З-%1").arg(i), QStringLiteral("-")));
        setJournal(records);
    }

    StringGrid &grid(const char *name) const { return *w->grid(QString::fromLatin1(name)); }
    QWidget *control(const char *name) const { return w->ctl(QString::fromLatin1(name)); }
    // isHidden rather than isVisible: a control counts as shown unless it was hidden, even when
    // the window itself is never put on screen.
    bool shown(const char *name) const { return control(name) && !control(name)->isHidden(); }
    QString label16() const { return w->ctl<QLabel>(QStringLiteral("Label16"))->text(); }
    // Picks the number kind, types the number and clicks the history button, in that order, as a
    // user would.
    void search(const char *numberKind, const QString &number)
    {
        w->ctl<QRadioButton>(QString::fromLatin1(numberKind))->setChecked(true);
        w->ctl<QLineEdit>(QStringLiteral("sEdit5"))->setText(number);
        w->ctl<QPushButton>(QStringLiteral("sButton15"))->click();
    }
    // Rows of a grid after the heading, cells joined by TAB.
    static QStringList rows(const StringGrid &g)
    {
        QStringList out;
        // Starts at row 1 to skip the heading, and keeps any empty last row, so tests can check
        // for it.
        for (int r = 1; r < g.RowCount(); ++r)
            out.append(g.rowCells(r).join(QLatin1Char('\t')));
        return out;
    }

    TempProgram p;
    QString dbf;
    std::unique_ptr<Form1> w;
    JournalController *journal = nullptr;
};

// Cells as the grid shows them: every line padded to 15 columns.
QString padded(const QString &line)
{
    // Adds as many TABs as bring the line to 14. For example, shortRecord has one TAB and gets 13
    // more. qMax keeps a line that already has 14 or more TABs unchanged.
    return line + QString(qMax(0, 14 - int(line.count(QLatin1Char('\t')))), QLatin1Char('\t'));
}

} // namespace

TEST(JournalView, RecordsAreColouredByTheirEventWordAlone)
{
    using C = JournalView::Colour;
    // Each role the painter may use gets a distinct colour, so the pixel shows which role was
    // picked.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, Qt::darkBlue);
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    const struct {
        const char *word;
        C colour;
        QColor painted;         // unselected
        // For a plain record the selected cell takes Highlight instead of Base, which is how the
        // Normal rows below differ.
        QColor paintedSelected; // the word's colour wins over the selection
    } cases[] = {
        {"Запуск", C::Grey, QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80)},
        {"Добавлен", C::SkyBlue, QColor(0xA6, 0xCA, 0xF0), QColor(0xA6, 0xCA, 0xF0)},
        {"Удалён", C::Red, QColor(255, 0, 0), QColor(255, 0, 0)},
        {"Списан", C::Red, QColor(255, 0, 0), QColor(255, 0, 0)},
        {"Вход в редактор", C::ToolTip, QColor(255, 255, 225), QColor(255, 255, 225)},
        {"Вых. из редактора", C::ToolTip, QColor(255, 255, 225), QColor(255, 255, 225)},
        {"Новое примечание", C::ToolTip, QColor(255, 255, 225), QColor(255, 255, 225)},
        {"Объект", C::PaleGreen, QColor(0xC0, 0xDC, 0xC0), QColor(0xC0, 0xDC, 0xC0)},
        {"Организация", C::Yellow, QColor(255, 255, 0), QColor(255, 255, 0)},
        // Exact words only: another spelling, letter case or a longer word is a plain record.
        {"Удален", C::Normal, Qt::white, Qt::darkBlue},
        {"добавлен", C::Normal, Qt::white, Qt::darkBlue},
        {"Объект ", C::Normal, Qt::white, Qt::darkBlue},
        {"Вход PC ivanov", C::Normal, Qt::white, Qt::darkBlue},
        {"Перемещение СИ", C::Normal, Qt::white, Qt::darkBlue},
        {"Новый лог", C::Normal, Qt::white, Qt::darkBlue},
        {"", C::Normal, Qt::white, Qt::darkBlue},
    };
    // Fifteen columns and two rows: row 0 is the heading, and row 1 takes each case's word in
    // column 1.
    StringGrid grid(15, 2);
    grid.setCells(1, 0, QStringLiteral("Событие"));
    // The painter gets a fixed date and a fixed number through its two callbacks, so painting does
    // not depend on the real clock.
    CellPainter painter(CellPainter::Mode::Journal, &grid, [] { return QDate(2024, 3, 15); }, [] { return 30; });
    // Paints one cell into an image filled with black and reads its top-left pixel. A background
    // left unpainted would read as black, which matches none of the expected colours.
    const auto pixel = [&](int col, int row, bool selected) {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        painter.paintCell(&p, image.rect(), col, row, selected, palette);
        p.end();
        return image.pixelColor(0, 0);
    };
    for (const auto &c : cases) {
        const QString word = QString::fromUtf8(c.word);
        EXPECT_EQ(JournalView::colourOf(word), c.colour) << c.word;
        grid.setCells(1, 1, word);
        // Every column of the record, not only the word's own.
        for (int col : {0, 1, 4, 14}) {
            EXPECT_EQ(pixel(col, 1, false), c.painted) << c.word << " column " << col;
            EXPECT_EQ(pixel(col, 1, true), c.paintedSelected) << c.word << " column " << col;
        }
    }
    // The heading is on the window colour whatever its word column says.
    grid.setCells(1, 0, QStringLiteral("Добавлен"));
    // Row 0 takes the Window colour even though "Добавлен" alone would give sky blue in a record
    // row.
    EXPECT_EQ(pixel(1, 0, false), QColor(240, 240, 240));
}

// overLimit yields no value when the setting is not a number: empty, a word, or "50O" with a
// letter O. Otherwise it is true only when the count is strictly greater: 500 records under "500"
// are fine, 501 are over.
TEST(JournalView, SizeTestAgainstTheSetting)
{
    const struct {
        const char *limit;
        int records;
        std::optional<bool> over;
    } cases[] = {
        {"500", 500, false}, {"500", 501, true},  {"1000", 999, false}, {"1500", 1501, true},
        {"500", 0, false},   {"", 3, std::nullopt}, {"много", 3, std::nullopt}, {"50O", 3, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JournalView::overLimit(QString::fromUtf8(c.limit), c.records), c.over) << c.limit << " " << c.records;
}

// The expected top row follows the worked numbers in the cases. For example, 501 records make 503
// rows (heading, records, empty row) and the view opens at row 470, 33 rows from the end. A
// journal that fits stays at row 1.
TEST(JournalViewWindow, LogViewCountsRecordsWarnsPastTheLimitAndOpensAtTheNewest)
{
    const struct {
        int records;
        const char *limit;
        bool readOnly;
        bool warned;      // the size warning and "Очистить лог"
        bool button;      // "Очистить лог" shown
        int topRow;       // first row in view
    } cases[] = {
        {500, "500", false, false, false, 502 - 33},
        {501, "500", false, true, true, 503 - 33},
        {501, "500", true, true, false, 503 - 33}, // a reader is told, but cannot clear
        {33, "500", false, false, false, 1},
        {34, "500", false, false, false, 36 - 33},
        {3, "1000", false, false, false, 1},
    };
    for (const auto &c : cases) {
        const std::string where = std::to_string(c.records) + " / " + c.limit + (c.readOnly ? " read-only" : "");
        JournalWindow j;
        j.setRecordCount(c.records);
        if (c.readOnly)
            j.p.session.readOnlyRun = true;
        // The file is read before viewing so that the view can be shown to leave it byte for byte
        // unchanged.
        const QByteArray before = readBytes(j.history());

        j.showLog(c.limit);

        const StringGrid &g = j.grid("SG10");
        EXPECT_EQ(g.RowCount(), c.records + 2) << where; // heading, records, the empty last row
        EXPECT_EQ(g.rowCells(g.RowCount() - 1).join(QString()), QString()) << where;
        EXPECT_EQ(g.TopRow(), c.topRow) << where;
        EXPECT_TRUE(j.shown("SG10")) << where;
        EXPECT_FALSE(j.shown("sMemo1")) << where;
        EXPECT_TRUE(j.shown("sPanel9")) << where;
        EXPECT_EQ(j.label16(), QString::number(c.records) + QStringLiteral(" записей")) << where;
        EXPECT_EQ(j.shown("Label16"), !c.warned) << where;
        EXPECT_EQ(j.shown("sButton14"), c.button) << where;
        // The warning names the limit as written in the setting, so the "500" of the case appears
        // in the text.
        const QStringList expectedLog = c.warned ? QStringList{QStringLiteral("message: Количество записей в логе достигло ")
                                                               + QString::fromUtf8(c.limit) + QStringLiteral("\rОчистите лог")}
                                                 : QStringList{};
        EXPECT_EQ(j.p.prompts.log, expectedLog) << where;
        EXPECT_EQ(readBytes(j.history()), before) << where; // viewing writes nothing

        // Back to the report: the journal leaves the grid.
        j.w->ctl<QRadioButton>(QStringLiteral("sRBreport"))->setChecked(true);
        EXPECT_TRUE(j.shown("sMemo1")) << where;
        EXPECT_FALSE(j.shown("SG10")) << where;
        EXPECT_FALSE(j.shown("sPanel9")) << where;
        EXPECT_FALSE(j.shown("sButton14")) << where;
        // Going back to the report empties the grid, not just hides it.
        EXPECT_EQ(j.grid("SG10").Cells(1, 1), QString()) << where;
    }
}

TEST(JournalViewWindow, WithoutJournalOrWithAnUnusableSizeSetting)
{
    {
        JournalWindow j;
        // With no journal file, choosing the journal leaves the report in place, says nothing, and
        // does not create the file.
        QFile::remove(j.history());
        j.showLog("500");
        EXPECT_TRUE(j.shown("sMemo1"));
        EXPECT_FALSE(j.shown("SG10"));
        EXPECT_FALSE(j.shown("Label16"));
        EXPECT_TRUE(j.p.prompts.log.isEmpty()) << j.p.prompts.log.join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(j.history()));
    }
    for (const char *limit : {"", "пятьсот"}) {
        JournalWindow j;
        j.setRecordCount(2);
        j.showLog(limit);
        // Even when the setting cannot be read, the grid is filled first, and then exactly one
        // error follows; the clear button stays hidden.
        EXPECT_TRUE(j.shown("SG10")) << limit; // the journal is shown before the error
        ASSERT_EQ(j.p.prompts.log.size(), 1) << limit;
        EXPECT_TRUE(j.p.prompts.log[0].startsWith(QStringLiteral("error: "))) << limit;
        EXPECT_FALSE(j.shown("sButton14")) << limit;
    }
}

TEST(JournalViewWindow, ClearingCopiesTheTemplateAndAddsOneNewLogRecord)
{
    JournalWindow j;
    j.setRecordCount(501);
    j.showLog("500");
    ASSERT_TRUE(j.shown("sButton14"));
    j.p.prompts.log.clear();

    j.w->ctl<QPushButton>(QStringLiteral("sButton14"))->click();

    // After clearing, the journal is the template followed by one record, encoded in cp1251, with
    // the test clock's stamp.
    EXPECT_EQ(readBytes(j.history()), j.mask() + cp1251(Stamp + QStringLiteral("\tНовый лог\r\n")));
    EXPECT_TRUE(j.p.prompts.log.isEmpty()) << j.p.prompts.log.join('\n').toStdString(); // no question, no message
    EXPECT_FALSE(j.shown("sButton14"));
    const StringGrid &g = j.grid("SG10");
    // A single row only, so after clearing the grid holds the heading and the new record, with no
    // empty row after it.
    EXPECT_EQ(JournalWindow::rows(g), QStringList{padded(Stamp + QStringLiteral("\tНовый лог"))});

    // The next view shows the heading and the one record, within the size.
    j.w->ctl<QRadioButton>(QStringLiteral("sRBreport"))->setChecked(true);
    // Going to the report and back reloads the journal from disk, so the label counts the one
    // record now in the file.
    j.w->ctl<QRadioButton>(QStringLiteral("sRBlog"))->setChecked(true);
    EXPECT_EQ(j.label16(), QStringLiteral("1 записей"));
    EXPECT_TRUE(j.p.prompts.log.isEmpty());
}

TEST(JournalViewWindow, ClearingThatCannotBeDoneLeavesTheJournalAndSaysSo)
{
    const struct {
        const char *what;
        bool missingTemplate;
        bool readOnly;
    } cases[] = {{"missing template", true, false}, {"read-only", false, true}};
    for (const auto &c : cases) {
        JournalWindow j;
        j.setRecordCount(501);
        j.showLog("500");
        const QByteArray before = readBytes(j.history());
        if (c.missingTemplate)
            QFile::remove(j.dbf + QStringLiteral("MaskHistory.dat"));
        if (c.readOnly)
            j.p.session.readOnlyRun = true;
        j.p.prompts.log.clear();

        // The slot is called directly because in a read-only run the clear button is not shown and
        // could not be clicked.
        j.journal->sButton14Click();

        EXPECT_EQ(readBytes(j.history()), before) << c.what;
        ASSERT_EQ(j.p.prompts.log.size(), 1) << c.what;
        EXPECT_TRUE(j.p.prompts.log[0].startsWith(QStringLiteral("error: "))) << c.what;
        // 503 rows are 501 records plus the heading and the empty row, the same as before the
        // failed attempt.
        EXPECT_EQ(j.grid("SG10").RowCount(), 503) << c.what; // the view is left as it was
    }
}

TEST(JournalViewWindow, HistoryOfOneInstrumentByItsNumber)
{
    // Record 4 differs from records 1 and 3 only by the case of its factory number. Record 6 has
    // "-" as its factory number, the same value that fills column 6 of every record.
    const QStringList records = {
        shortRecord(QStringLiteral("Вход SN-7 ivanov")),                        // 0
        record(QStringLiteral("Добавлен"), QStringLiteral("M-2"), QStringLiteral("I-2")),  // 1
        record(QStringLiteral("Добавлен"), QStringLiteral("T-1"), QStringLiteral("I-1")),  // 2
        record(QStringLiteral("Вход в редактор"), QStringLiteral("M-2"), QStringLiteral("I-2")), // 3
        record(QStringLiteral("Перемещение СИ"), QStringLiteral("m-2"), QStringLiteral("I-9")),  // 4
        objectRecord(QStringLiteral("Создан объект \"SN-7\"")),                  // 5
        record(QStringLiteral("Списан"), QStringLiteral("-"), QStringLiteral("I-2")),       // 6
    };
    const struct {
        const char *kind;
        const char *number;
        std::vector<int> found;
    } cases[] = {
        {"NumFaq", "M-2", {1, 3}},
        {"NumInv", "I-2", {1, 3, 6}},
        {"NumFaq", "m-2", {4}},  // letter case counts
        {"NumInv", "i-2", {}},
        {"NumFaq", "I-2", {}},   // the other number's column
        {"NumFaq", " M-2", {}},  // nothing is trimmed
        {"NumFaq", "SN-7", {}},  // log-in and object records hold no numbers
        {"NumFaq", "-", {6}},
    };
    for (const auto &c : cases) {
        const std::string where = std::string(c.kind) + " " + c.number;
        JournalWindow j;
        j.setJournal(records);
        j.showLog("500");

        j.search(c.kind, QString::fromUtf8(c.number));

        const StringGrid &h = j.grid("SG10H");
        // The history grid gets the same heading as the full journal.
        EXPECT_EQ(h.rowCells(0), j.grid("SG10").rowCells(0)) << where;
        QStringList expected;
        for (int i : c.found)
            expected.append(padded(records[i]));
        expected.append(padded(QString())); // the empty last row
        EXPECT_EQ(JournalWindow::rows(h), expected) << where;
        EXPECT_TRUE(j.shown("SG10H")) << where;
        EXPECT_FALSE(j.shown("SG10")) << where;
        // The number box is emptied once a search has run.
        EXPECT_EQ(j.w->ctl<QLineEdit>(QStringLiteral("sEdit5"))->text(), QString()) << where;

        // "X" closes the history and brings back the full journal grid.
        j.w->ctl<QPushButton>(QStringLiteral("sButtonX"))->click();
        EXPECT_FALSE(j.shown("SG10H")) << where;
        EXPECT_TRUE(j.shown("SG10")) << where;
    }
}

TEST(JournalViewWindow, HistoryReadsTheJournalAgainAndWantsANumber)
{
    JournalWindow j;
    j.setJournal({record(QStringLiteral("Добавлен"), QStringLiteral("M-2"), QStringLiteral("I-2"))});
    j.showLog("500");

    // An empty number gets only the request message, and no history grid appears.
    j.search("NumFaq", QString());
    EXPECT_EQ(j.p.prompts.log, QStringList{QStringLiteral("message: Введите искомый номер СИ")});
    EXPECT_FALSE(j.shown("SG10H"));

    // A record written after the journal was opened is part of the history.
    const QString later = record(QStringLiteral("Удалён"), QStringLiteral("M-2"), QStringLiteral("I-2"));
    // The record is appended to the file directly, after the view was opened, so only a fresh read
    // can find it.
    writeBytes(j.history(), readBytes(j.history()) + crlfLines({later}));
    j.search("NumFaq", QStringLiteral("M-2"));
    // Three rows: the two matching records and the empty last row; the second matching record is
    // the appended one.
    EXPECT_EQ(JournalWindow::rows(j.grid("SG10H")).size(), 3);
    EXPECT_EQ(j.grid("SG10H").Cells(1, 2), QStringLiteral("Удалён"));
    // Four rows are the heading, both records and the empty row, which shows the full journal was
    // read again too.
    EXPECT_EQ(j.grid("SG10").RowCount(), 4); // the whole journal was loaded again as well
    EXPECT_TRUE(j.w->ctl<QRadioButton>(QStringLiteral("sRBlog"))->isChecked());
}

TEST(JournalViewWindow, HistoryPanelHoldsItsControls)
{
    JournalWindow j;
    QWidget *panel = j.control("sPanel9");
    ASSERT_NE(panel, nullptr);
    // The edit box, both number kinds and both buttons are children of sPanel9.
    for (const char *name : {"sEdit5", "NumFaq", "NumInv", "sButton15", "sButtonX"})
        EXPECT_NE(panel->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_TRUE(j.w->ctl<QRadioButton>(QStringLiteral("NumFaq"))->isChecked());
    EXPECT_EQ(j.w->ctl<QRadioButton>(QStringLiteral("NumFaq"))->text(), QStringLiteral("Зав. №"));
    EXPECT_EQ(j.w->ctl<QRadioButton>(QStringLiteral("NumInv"))->text(), QStringLiteral("Инв. №"));
    EXPECT_EQ(j.w->ctl<QPushButton>(QStringLiteral("sButton15"))->text(), QStringLiteral("История СИ"));
    EXPECT_EQ(j.w->ctl<QPushButton>(QStringLiteral("sButtonX"))->text(), QStringLiteral("X"));
    // The number kind is a choice of its own, apart from the report / journal switch.
    j.w->ctl<QRadioButton>(QStringLiteral("NumInv"))->setChecked(true);
    // sRBreport is still checked because the journal was never opened here, and picking a number
    // kind does not change that.
    EXPECT_TRUE(j.w->ctl<QRadioButton>(QStringLiteral("sRBreport"))->isChecked());
}

TEST(JournalViewWindow, EnteringTheReportsTabShowsTheReportAgain)
{
    JournalWindow j;
    j.setRecordCount(2);
    j.showLog("500");
    ASSERT_TRUE(j.shown("SG10"));

    j.w->PageC1()->setCurrentWidget(j.control("TS6"));
    // After the page switch, the tab change handler is called, and that call brings the report
    // back.
    j.w->findChild<TabSwitchController *>()->PageC1Change();

    EXPECT_TRUE(j.w->ctl<QRadioButton>(QStringLiteral("sRBreport"))->isChecked());
    EXPECT_TRUE(j.shown("sMemo1"));
    EXPECT_FALSE(j.shown("SG10"));
    EXPECT_FALSE(j.shown("sPanel9"));
    EXPECT_FALSE(j.shown("Label16"));
}
