/*
 * Binds the tables' export menu items to the Excel and Word exporters. Each list handler names a
 * grid and its tab, and the tab's caption becomes file name, sheet name and heading. Each export
 * runs with a ProgressFeedback whose callback is handed to the exporter. The open object is
 * exported from the SGPrint copy, which fillPrintGrid rebuilds first. The SG9 base table is
 * exported as the verification schedule or as the localisation table, chosen by its column count.
 */
#include "ExportMenus.h"

#include "Controls.h"
#include "Dates.h"
#include "ExcelExport.h"
#include "Form1.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"
#include "WordExport.h"

#include "ProgressFeedback.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

namespace {


// Folder prompt prefix; the table's caption is appended to it.
const QString TablePrompt = QStringLiteral("Выберите директорию для сохранения таблицы: - ");
// The caption SG9's tab gets back after a Word export has renamed it.
const QString ScheduleTab = QStringLiteral("База и Графики");
const QString ExcelCaption = QStringLiteral("Экспорт таблицы в Excel: ");
const QString WordCaption = QStringLiteral("Экспорт таблицы в Word: ");

} // namespace

ExportMenus::ExportMenus(Form1 &window)
    : QObject(&window)
    , m_window(window)
{
    setObjectName(QStringLiteral("ExportMenus"));
    // Pairs each menu action's object name with the handler that its trigger runs.
    const std::pair<const char *, void (ExportMenus::*)()> items[] = {
        {"N29", &ExportMenus::N29Click},   {"N30", &ExportMenus::N30Click}, {"N31", &ExportMenus::N31Click},
        {"N32", &ExportMenus::N32Click},   {"N10", &ExportMenus::N10Click}, {"N27", &ExportMenus::N27Click},
        {"MenuItem16", &ExportMenus::MenuItem16Click},
        {"N33", &ExportMenus::N33Click},   {"N34", &ExportMenus::N34Click}, {"N35", &ExportMenus::N35Click},
        {"N36", &ExportMenus::N36Click},   {"N15", &ExportMenus::N15Click}, {"N16", &ExportMenus::N16Click},
        {"MenuItem17", &ExportMenus::MenuItem17Click}, {"N28", &ExportMenus::N28Click},
    };
    for (const auto &[name, handler] : items)
        Controls::onTriggered(window, name, this, handler);
}

QString ExportMenus::caption(const char *tab) const
{
    QTabWidget *pages = m_window.PageC1();
    // Caption of the tab page holding the widget named tab; empty when there is no tab widget or
    // the page is not among its tabs.
    const int i = pages ? pages->indexOf(m_window.ctl(QString::fromLatin1(tab))) : -1;
    return i >= 0 ? pages->tabText(i) : QString();
}

void ExportMenus::setCaption(const char *tab, const QString &text)
{
    QTabWidget *pages = m_window.PageC1();
    // Does nothing when the page is not found.
    const int i = pages ? pages->indexOf(m_window.ctl(QString::fromLatin1(tab))) : -1;
    if (i >= 0)
        pages->setTabText(i, text);
}

void ExportMenus::fillPrintGrid()
{
    StringGrid *print = m_window.grid(QStringLiteral("SGPrint"));
    StringGrid *positions = m_window.grid(QStringLiteral("SG5"));
    StringGrid *names = m_window.grid(QStringLiteral("SG5C"));
    if (!print || !positions || !names)
        return;
    // Exactly the open object's rows: a longer object exported before leaves nothing behind.
    print->setRowCount(names->RowCount());
    // Rows past SG5's count and columns past its width are blanked, so no stale text stays in
    // SGPrint's extra cells.
    for (int r = 0; r < names->RowCount(); ++r) {
        for (int c = 0; c < print->ColCount(); ++c) {
            const bool inTable = r < positions->RowCount() && c < positions->ColCount();
            print->setCells(c, r, inTable ? positions->Cells(c, r) : QString());
        }
        // Column 0 always takes SG5C's parameter name, over whatever SG5 had there. For example,
        // with SG5 at 3 rows and SG5C at 5, rows 3 and 4 hold only the name.
        print->setCells(0, r, names->Cells(0, r));
    }
    m_window.AutoSizeSGPrintCols();
}

// ---- Excel ----

void ExportMenus::listToExcel(const char *grid, const char *tab)
{
    // A missing tab gives an empty caption, and then an empty file name, sheet name and prompt
    // tail.
    const QString table = caption(tab);
    if (StringGrid *g = m_window.grid(QString::fromLatin1(grid))) {
        // busy lives for exactly as long as the export call.
        ProgressFeedback busy(&m_window, ExcelCaption + table);
        ExcelExport::exportToChosenFolder(m_window.session(), *g, TablePrompt + table, table, table,
                                          ExcelExport::Layout::List, busy.callback());
    }
}

void ExportMenus::N29Click()
{
    listToExcel("SG1", "TS1");
}

void ExportMenus::N30Click()
{
    listToExcel("SG2", "TS2");
}

void ExportMenus::N31Click()
{
    listToExcel("SG3", "TS3");
}

void ExportMenus::N32Click()
{
    listToExcel("SG4", "TS4");
}

void ExportMenus::N10Click()
{
    listToExcel("SG8", "TS8");
}

void ExportMenus::N27Click()
{
    // The copy is made before the folder is asked for: a cancelled export has refreshed it too.
    fillPrintGrid();
    // The copy is exported with the Objects layout, not SG5 itself.
    const QString table = caption("TS5");
    if (StringGrid *g = m_window.grid(QStringLiteral("SGPrint"))) {
        ProgressFeedback busy(&m_window, ExcelCaption + table);
        ExcelExport::exportToChosenFolder(m_window.session(), *g, TablePrompt + table, table, table,
                                          ExcelExport::Layout::Objects, busy.callback());
    }
}

void ExportMenus::MenuItem16Click()
{
    StringGrid *g = m_window.grid(QStringLiteral("SG9"));
    if (!g)
        return;
    const QString base = m_window.session().LocBaseName;
    // 27 columns mark the verification schedule; any other count goes out as the localisation
    // table.
    const bool schedule = g->ColCount() == 27;
    const QString prompt = schedule
        ? QStringLiteral("Выберите директорию для сохранения в Excel графика поверки базы ")
        : QStringLiteral("Выберите директорию для сохранения в Excel таблицы локализации базы ");
    const QString file = schedule ? QStringLiteral("График поверки приборов базы ") + base
                                  : QStringLiteral("Локализация приборов базы ") + base;
    const QString sheet = schedule ? QStringLiteral("График поверки приборов") : QStringLiteral("Локализация приборов");
    ProgressFeedback busy(&m_window, ExcelCaption + file);
    // The layout is read from the grid by baseLayout, not from the schedule flag.
    ExcelExport::exportToChosenFolder(m_window.session(), *g, prompt + QLatin1Char(' ') + base, file, sheet,
                                      ExcelExport::baseLayout(*g), busy.callback());
}

// ---- Word ----

void ExportMenus::listToWord(const char *grid, const char *tab)
{
    if (StringGrid *g = m_window.grid(QString::fromLatin1(grid))) {
        ProgressFeedback busy(&m_window, WordCaption + caption(tab));
        // The tab's caption is looked up a second time, here as the document heading.
        WordExport::ExportGridToWord(m_window.session(), *g, caption(tab), busy.callback());
    }
}

void ExportMenus::N33Click()
{
    listToWord("SG1", "TS1");
}

void ExportMenus::N34Click()
{
    listToWord("SG2", "TS2");
}

void ExportMenus::N35Click()
{
    listToWord("SG3", "TS3");
}

void ExportMenus::N36Click()
{
    listToWord("SG4", "TS4");
}

void ExportMenus::N15Click()
{
    listToWord("SG8", "TS8");
}

void ExportMenus::N16Click()
{
    // Rebuilt before the export, as for Excel.
    fillPrintGrid();
    if (StringGrid *g = m_window.grid(QStringLiteral("SGPrint"))) {
        ProgressFeedback busy(&m_window, WordCaption + caption("TS5"));
        WordExport::ExportObjectsToWord(m_window.session(), *g, caption("TS5"), busy.callback());
    }
}

void ExportMenus::MenuItem17Click()
{
    StringGrid *g = m_window.grid(QStringLiteral("SG9"));
    if (!g)
        return;
    // The tab's caption is the document's heading while the export runs; it is put back
    // however the export ends.
    if (g->ColCount() == 27) {
        // Takes the year from the spin box's text without prefix or suffix; with no such box the
        // heading simply has no year.
        auto *year = m_window.ctl<QSpinBox>(QStringLiteral("sDecSpinEdit"));
        setCaption("TS9", QStringLiteral("График поверки Средств Измерений на ") + (year ? year->cleanText() : QString())
                              + QStringLiteral(" год."));
        {
            // The inner block ends busy before the caption is restored.
            ProgressFeedback busy(&m_window, WordCaption + caption("TS9"));
            WordExport::ExportScheduleToWord(m_window.session(), *g, caption("TS9"), busy.callback());
        }
        setCaption("TS9", ScheduleTab);
        // Columns are refitted once the caption is back.
        m_window.AutoSizeSG9Cols();
    }
    // A table with neither 27 nor 14 columns exports nothing here.
    if (g->ColCount() == 14) {
        setCaption("TS9", QStringLiteral("Локализация Средств Измерений"));
        {
            ProgressFeedback busy(&m_window, WordCaption + caption("TS9"));
            WordExport::ExportGridToWord(m_window.session(), *g, caption("TS9"), busy.callback());
        }
        setCaption("TS9", ScheduleTab);
        m_window.AutoSizeSG9Cols();
    }
}

void ExportMenus::N28Click()
{
    auto *memo = m_window.ctl<QPlainTextEdit>(QStringLiteral("sMemo1"));
    if (!memo)
        return;
    const Session &s = m_window.session();
    // The report text of sMemo1 is exported under a title with today's date from the session
    // clock. No progress window is shown.
    WordExport::ExportTextToWord(s, memo->toPlainText(),
                                 QStringLiteral("Отчет о поверке ") + Dates::format(s.clock().today()));
}
