/*
 * Handles changes of the main tab widget PageC1 and the printing of the verification report. A
 * switch commits any open table edit, resets the list grids and the search state, and shows or
 * hides panels from the Panels table. It then recounts the state totals from the four list grids
 * and from the object and organisation tables, and fills the summary boxes. The reports tab TS6
 * also rewrites the report memo, while TS7 and TS9 rebuild the whole-base views. The file reads of
 * one switch are held in m_reads, which is emptied before and after each switch, so the recount
 * and the views share them only within that switch.
 */
#include "TabSwitchController.h"

#include "Controls.h"
#include "Form1.h"
#include "GridView.h"
#include "Hourglass.h"
#include "InstrumentRow.h"
#include "MessageText.h"
#include "Places.h"
#include "Prompts.h"
#include "ReportPrint.h"
#include "Session.h"
#include "StringGrid.h"
#include "SummaryPanel.h"
#include "System.h"
#include "TableEditController.h"
#include "TableFile.h"
#include "VerificationReport.h"
#include "WholeBaseController.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>

using StateSummary::Counts;
using StateSummary::operator+;

namespace {

// One entry of Panels: a tab's object name and the controls it shows and hides.
struct TabPanels
{
    const char *tab;
    std::initializer_list<const char *> shown;
    std::initializer_list<const char *> hidden;
};

// What each tab shows below the tabs and in the status line; anything not named keeps its state.
const TabPanels Panels[] = {
    {"TS1", {"sPanel6", "sLabel2", "sEdit1", "sButton11"},
     {"sPanel2", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
    {"TS2", {"sLabel2", "sEdit1", "sButton11"},
     {"sPanel6", "sPanel2", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
    {"TS3", {"sLabel2", "sEdit1", "sButton11", "Label2"},
     {"sPanel6", "sPanel2", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
    {"TS4", {"BtnDelSpis", "sLabel2", "sEdit1", "sButton11", "Label2"},
     {"sPanel6", "sPanel2", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
    {"TS5", {"sPanel2", "Label2", "sLabel2", "sEdit1", "sButton11", "Label9", "sDateEdit3"},
     {"sPanel6", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8"}},
    {"TS8", {"sPanel2", "Label2", "sLabel2", "sEdit1", "sButton11", "Label12", "EditRen_VS"},
     {"sPanel6", "BtnDelSpis", "sPanel4", "sPanel3", "sPanel8", "Label9", "sDateEdit3"}},
    {"TS7", {"sPanel3", "ModeBox1", "SG7"},
     {"sPanel6", "sPanel2", "sLabel2", "sEdit1", "sButton11", "BtnDelSpis", "sPanel4", "sPanel8"}},
    {"TS6", {"sPanel3", "sPanel8"},
     {"sPanel6", "sPanel2", "sLabel2", "sEdit1", "sButton11", "BtnDelSpis", "sPanel4", "ModeBox1", "Label16",
      "sPanel9"}},
    {"TS9", {"sPanel3", "sPanel4"},
     {"sPanel6", "Label2", "sLabel2", "sEdit1", "sButton11", "ModeBox1", "sPanel8"}},
};

// Read-only mode shows nothing that edits the base, on any tab.
const char *const ReadOnlyHidden[] = {"sPanel6",   "sPanel2", "sLabel2", "sEdit1",    "sButton11", "BtnDelSpis",
                                      "Label9",    "sDateEdit3", "BtnAdd0", "BtnDel0", "BtnRen",    "Label11",
                                      "sLabel3",   "BtnAdd_VS", "BtnDel_VS", "BtnRen_VS", "Label12", "EditRen_VS"};

// ListGrids[i], ListCounters[i] and the tab at index i are used together in recount and
// writeReport, so their orders must agree.
const char *const ListGrids[4] = {"SG1", "SG2", "SG3", "SG4"};
// Each row holds the four counter boxes that countStates fills for that list, in the field order
// of Counts.
const char *const ListCounters[4][4] = {
    // good, expiring, finished, without
    {"Edit34", "Edit1", "Edit4", "Edit24"},
    {"Edit35", "Edit5", "Edit6", "Edit25"},
    {"Edit36", "Edit7", "Edit8", "Edit26"},
    {"Edit37", "Edit9", "Edit10", "Edit27"},
};

bool showPrintDialog(QPrinter &printer)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    // A printer, or a PDF file: many desktops have no PDF printer of their own. No page range.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // True only when the user accepts; the printer then holds the chosen settings.
    return dialog.exec() == QDialog::Accepted;
}

// Why the report did not reach the printer or the file, as far as the print system tells.
QString printFailure(const QPrinter &printer)
{
    // A non-empty output file name means printing to a file. The reason is found from the folder:
    // it is missing, it is not writable, or else the file itself is taken to be busy.
    const QString file = printer.outputFileName();
    if (!file.isEmpty()) {
        const QFileInfo folder(QFileInfo(file).absolutePath());
        const QString where = QDir::toNativeSeparators(folder.absoluteFilePath());
        const QString reason = !folder.isDir()       ? QStringLiteral("папки %1 нет").arg(where)
                               : !folder.isWritable() ? QStringLiteral("нет права записи в папку %1").arg(where)
                                                      : QStringLiteral("файл занят или закрыт для записи");
        return QStringLiteral("Отчет не напечатан: не удалось записать файл ") + QDir::toNativeSeparators(file)
            + QStringLiteral("\r(") + reason + QStringLiteral(").");
    }
    // Otherwise the message names the printer, or says "по умолчанию" when no name is set, and
    // takes its reason first from validity and then from the printer's state.
    const QString name = printer.printerName().isEmpty() ? QStringLiteral("по умолчанию")
                                                         : QLatin1Char('"') + printer.printerName() + QLatin1Char('"');
    const QString reason = !printer.isValid() ? QStringLiteral("принтер не найден: он не установлен в системе печати или отключён")
                           : printer.printerState() == QPrinter::Error ? QStringLiteral("система печати сообщила об ошибке принтера")
                                                                       : QStringLiteral("система печати не приняла задание");
    return QStringLiteral("Отчет не напечатан на принтере ") + name + QStringLiteral(":\r") + reason + QLatin1Char('.');
}

} // namespace

// The printer choice starts as the real dialog; setPrinterChoice can replace it.
TabSwitchController::TabSwitchController(Form1 &form)
    : QObject(&form)
    , m_form(form)
    , m_choosePrinter(showPrintDialog)
{
    setObjectName(QStringLiteral("TabSwitch"));
    connect(form.PageC1(), &QTabWidget::currentChanged, this, &TabSwitchController::PageC1Change);
    // The tab width follows the memo's bold font, e.g. an average character width of 7 px puts a
    // stop every 56 px.
    if (auto *memo = form.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"))) {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPixelSize(13);
        f.setBold(true);
        memo->setFont(f);
        // The report lines up its counts with TABs set every eight characters.
        memo->setTabStopDistance(8 * QFontMetrics(f).averageCharWidth());
    }
    Controls::onTriggered(form, "PopUpPrint6", this, &TabSwitchController::PopUpPrint6Click);
}

void TabSwitchController::commitPendingEdit()
{
    // Looks up the TableEditController among the form's children; if there is none, there is
    // nothing to commit.
    if (auto *edits = m_form.findChild<TableEditController *>())
        edits->commitPendingEdit();
}

void TabSwitchController::PageC1Change()
{
    QWidget *page = m_form.PageC1()->currentWidget();
    if (!page)
        return;
    const QString tab = page->objectName();
    // Runs before the grids are reset and the tables are read, so an open edit is neither lost nor
    // missed by the totals.
    commitPendingEdit();

    // The search field, the report radio button and the photo mode go back to their defaults on
    // every switch, whichever tab is entered.
    if (auto *e = m_form.ctl<QLineEdit>(QStringLiteral("sEdit1")))
        e->clear();
    if (auto *r = m_form.ctl<QRadioButton>(QStringLiteral("sRBreport")))
        r->setChecked(true);
    if (auto *b = m_form.ctl<QCheckBox>(QStringLiteral("ModeBox1")))
        b->setChecked(false);

    resetGrids();
    WholeBaseController *wholeBase = WholeBaseController::of(m_form);
    if (wholeBase)
        wholeBase->resetSearchCursor();
    if (StringGrid *g = m_form.grid(QStringLiteral("SG9")))
        g->setCells(0, 0, QStringLiteral("Локализация  СИ"));
    m_form.AutoSizeSG9Cols();

    showPanelsOf(tab);

    // Every table of the base is read once per switch; the report, the panel and the whole-base
    // views share what was read. Nothing read stays for the next switch.
    m_reads.clear();
    // The guard empties m_reads on every way out of the switch, so contents read now are never
    // reused by a later switch.
    const auto forget = qScopeGuard([this] { m_reads.clear(); });
    const Totals totals = recount();
    // Only the reports tab TS6 rebuilds the report text; on other tabs sMemo1 keeps what it had.
    if (tab == QLatin1String("TS6"))
        writeReport(totals);

    if (tab == QLatin1String("TS7")) {
        const Hourglass busy;
        if (auto *e = m_form.ctl<QLineEdit>(QStringLiteral("sEdit2")))
            e->clear();
        // The passports view is given m_reads, so it reuses tables the recount has already read.
        if (wholeBase)
            wholeBase->rebuildWholeBase(WholeBaseController::View::Passports, m_reads);
        m_form.setControlVisible("SG7", true);
    }

    writeSummary(totals);

    if (tab == QLatin1String("TS9")) {
        // Each entry into TS9 sets the year spinner to the current year of the session clock.
        if (auto *year = m_form.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit")))
            year->setValue(m_form.session().clock().today().year());
        if (auto *e = m_form.ctl<QLineEdit>(QStringLiteral("sEdit2"))) {
            e->clear();
            e->setFocus();
        }
        // The schedule view likewise reuses the reads of this switch.
        if (wholeBase)
            wholeBase->rebuildWholeBase(WholeBaseController::View::Schedule, m_reads);
    }

    // Read failures of both tables are joined and shown once, after the views are built; the
    // tables that failed are left out of the totals.
    const auto &failures = totals.objects.failures + totals.organisations.failures;
    if (!failures.isEmpty()) {
        m_form.session().prompts().showError(QStringLiteral("Не удалось прочитать таблицы, они не вошли в итоги:\r\n")
                                             + MessageText::joined(failures, QStringLiteral("\r\n")));
    }
}

void TabSwitchController::showOwnPanels()
{
    // Used at start-up: only the panels change and nothing is recounted; with no current page it
    // does nothing.
    if (QWidget *page = m_form.PageC1()->currentWidget())
        showPanelsOf(page->objectName());
}

void TabSwitchController::resetGrids()
{
    // The list grids, SG7 and SG8 get "№" back as the heading of the number column, SG5's number
    // column is cleared whole, and each grid's columns are then resized.
    for (const char *n : ListGrids) {
        const QString name = QString::fromLatin1(n);
        if (StringGrid *g = m_form.grid(name))
            g->setCells(ColNo, 0, QStringLiteral("№"));
        m_form.autoSizeCols(name);
    }
    if (StringGrid *g = m_form.grid(QStringLiteral("SG5")))
        g->clearCol(ColNo);
    m_form.AutoSizeSG5Cols();
    for (const char *n : {"SG7", "SG8"}) {
        const QString name = QString::fromLatin1(n);
        if (StringGrid *g = m_form.grid(name))
            g->setCells(ColNo, 0, QStringLiteral("№"));
        m_form.autoSizeCols(name);
    }
}

void TabSwitchController::showPanelsOf(const QString &tab)
{
    // Only the entry whose tab name matches is applied; a tab missing from Panels changes no
    // control here.
    for (const TabPanels &p : Panels) {
        if (tab != QLatin1String(p.tab))
            continue;
        // What the tab does not show goes first: a panel shown beside the old tab's panels would
        // widen the window for good.
        for (const char *n : p.hidden)
            m_form.setControlVisible(n, false);
        for (const char *n : p.shown)
            m_form.setControlVisible(n, true);
    }
    // The choosers of objects and organisations come back only while nothing is open there.
    const QTabWidget *pages = m_form.PageC1();
    if (tab == QLatin1String("TS5") && pages->tabText(pages->currentIndex()) == noneOpenCaption(Place::Object))
        m_form.setControlVisible("sPanel5", true);
    if (tab == QLatin1String("TS8") && pages->tabText(pages->currentIndex()) == noneOpenCaption(Place::Organisation))
        m_form.setControlVisible("sPanel_VS", true);

    // Read-only mode is applied after the tab's own lists, so it hides controls those lists have
    // just shown.
    if (m_form.session().readOnly()) {
        for (const char *n : ReadOnlyHidden)
            m_form.setControlVisible(n, false);
        if (tab == QLatin1String("TS7"))
            m_form.setControlVisible("ModeBox1", false);
    }
}

TabSwitchController::Totals TabSwitchController::recount()
{
    const Session &s = m_form.session();
    const QDate today = s.clock().today();
    const int warnDays = s.warnDays();
    Totals t;
    for (int i = 0; i < 4; ++i) {
        m_form.countStates(QString::fromLatin1(ListGrids[i]));
        // The metrology totals are what the list counters show.
        int values[4] = {};
        // The counters are read back as text; text that is not a whole number gives 0 through
        // toInt.
        for (int k = 0; k < 4; ++k)
            values[k] = Controls::editText(m_form, QString::fromLatin1(ListCounters[i][k])).toInt();
        t.lists[i] = Counts{values[0], values[1], values[2], values[3]};
    }
    // The tables are counted from their bytes; the hidden SGTemp then gets the last of them.
    t.objects = StateSummary::countList(s.DBFDir + QStringLiteral("Object.bin"), s.DBFDir, m_reads, today, warnDays);
    t.organisations =
        StateSummary::countList(s.DBFDir + QStringLiteral("Vneshka.bin"), s.DBFDir, m_reads, today, warnDays);
    // The organisations table is counted last, so its last loaded file is used; the objects one is
    // used only when organisations loaded none.
    const QString last = t.organisations.lastLoaded.isEmpty() ? t.objects.lastLoaded : t.organisations.lastLoaded;
    // Nothing is loaded into SGTemp when neither count loaded a file.
    if (StringGrid *temp = m_form.grid(QStringLiteral("SGTemp")); temp && !last.isEmpty())
        TableFile::LoadTableIfExists(last, *temp);
    return t;
}

void TabSwitchController::writeSummary(const Totals &totals)
{
    // Metrology is the sum of the four list Counts, and the total column adds objects and
    // organisations, e.g. good counts of 10, 3 and 2 give 15 in the top-right box.
    Counts metrology;
    for (const Counts &c : totals.lists)
        metrology = metrology + c;
    const Counts columns[4] = {metrology, totals.objects.total, totals.organisations.total,
                               metrology + totals.objects.total + totals.organisations.total};
    for (int c = 0; c < 4; ++c) {
        // The Counts fields are taken in the row order of SummaryBoxes.
        const int rows[4] = {columns[c].good, columns[c].expiring, columns[c].finished, columns[c].without};
        for (int r = 0; r < 4; ++r)
            Controls::setEditText(m_form, QString::fromLatin1(SummaryBoxes[r][c]), QString::number(rows[r]));
    }
}

void TabSwitchController::writeReport(const Totals &totals)
{
    const Session &s = m_form.session();
    VerificationReport::Input in;
    in.orgName = s.OrgName;
    // Each list is labelled with the caption of the tab at the same index.
    for (int i = 0; i < 4; ++i)
        in.lists[size_t(i)] = {m_form.PageC1()->tabText(i), totals.lists[i]};
    in.objects = totals.objects;
    in.organisations = totals.organisations;
    in.countObj = Controls::editText(m_form, QStringLiteral("CountObj"));
    in.countVS = Controls::editText(m_form, QStringLiteral("CountVS"));
    in.memSumm = Controls::editText(m_form, QStringLiteral("MemSumm"));
    in.today = s.clock().today();

    auto *memo = m_form.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"));
    if (!memo)
        return;
    // Most switches bring the same report again; laying out its thousands of lines anew would be
    // the larger part of the switch.
    const QString report = VerificationReport::lines(in).join(QLatin1Char('\n'));
    if (memo->toPlainText() != report)
        memo->setPlainText(report);
    // The cursor goes back to the start and is scrolled into view, so the report always opens at
    // its first line.
    QTextCursor start = memo->textCursor();
    start.movePosition(QTextCursor::Start);
    memo->setTextCursor(start);
    memo->ensureCursorVisible();
}

void TabSwitchController::PopUpPrint6Click()
{
    auto *memo = m_form.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"));
    if (!memo)
        return;
    QPrinter printer;
    if (!m_choosePrinter(printer))
        return;
    const QString text = memo->toPlainText();
    // An empty memo prints no lines at all, whereas split would give one empty line.
    const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    // A failed print is explained by printFailure from the printer's file name, validity and
    // state.
    if (!ReportPrint::print(printer, lines, memo->font()))
        m_form.session().prompts().showError(printFailure(printer));
}
