/*
 * Builds the statistics documents of the whole-base grid SG9 and hands them to the Word export.
 * The menu actions lead either to the extended analysis or to one single statistic. Both fill the
 * staging memo sMemo2 with the lines Statistics returns and export that memo's text. Only if the
 * export succeeds do they clear the filter and the memo, reload the whole base and move the grid
 * back to its first data row.
 */
#include "StatisticsController.h"

#include "Controls.h"
#include "Hourglass.h"

#include "Dates.h"
#include "Form1.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"
#include "WordExport.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {


// The document of a statistic; the hourglass while it is built.
bool showText(const Session &s, const QString &text, const QString &name)
{
    Hourglass wait;
    // The document's name is the caption followed by today's date as Dates formats it, e.g.
    // "Статистика базы " and then the date.
    return WordExport::ExportTextToWord(s, text, name + Dates::format(s.clock().today()));
}

} // namespace

StatisticsController::StatisticsController(Form1 &window)
    : QObject(&window)
    , m_window(window)
{
    setObjectName(QStringLiteral("StatisticsController"));
    // Menu object names paired with their members; Controls::onTriggered connects each named
    // action to its handler.
    const std::pair<const char *, void (StatisticsController::*)()> items[] = {
        {"MenuStat", &StatisticsController::MenuStatClick},
        {"ExportStat_Name", &StatisticsController::ExportStat_NameClick},
        {"ExportStat_Types", &StatisticsController::ExportStat_TypesClick},
        {"ExportStat_TechAttr", &StatisticsController::ExportStat_TechAttrClick},
    };
    for (const auto &[name, handler] : items)
        Controls::onTriggered(window, name, this, handler);
}

Statistics::Heading StatisticsController::heading() const
{
    const Session &s = m_window.session();
    // Organisation and lab names come from the session, and the summary text comes from the
    // window.
    return {s.OrgName, s.LabName, m_window.memSumm()};
}

void StatisticsController::setStaging(const QStringList &lines)
{
    // An empty list empties the memo; otherwise every line ends with a newline, the last one too,
    // e.g. {"a","b"} gives "a\nb\n".
    if (auto *memo = m_window.ctl<QPlainTextEdit>(QStringLiteral("sMemo2")))
        memo->setPlainText(lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

QString StatisticsController::staging() const
{
    auto *memo = m_window.ctl<QPlainTextEdit>(QStringLiteral("sMemo2"));
    return memo ? memo->toPlainText() : QString();
}

void StatisticsController::clearText(const char *name)
{
    if (auto *e = m_window.ctl<QLineEdit>(QString::fromLatin1(name)))
        e->clear();
}

void StatisticsController::reloadWholeBase()
{
    // The reload goes through BtnOK's own click; if there is no such button, nothing is reloaded.
    if (auto *ok = m_window.ctl<QPushButton>(QStringLiteral("BtnOK")))
        ok->click();
}

void StatisticsController::toFirstRow()
{
    StringGrid *g = m_window.grid(QStringLiteral("SG9"));
    // Row 0 is the heading, so a grid with fewer than two rows has no data row to select.
    if (!g || g->RowCount() < 2)
        return;
    g->setRow(1);
    g->setTopRow(1);
}

void StatisticsController::MenuStatClick()
{
    StringGrid *g = m_window.grid(QStringLiteral("SG9"));
    if (!g)
        return;
    clearText("sEditObr");
    setStaging({});
    // The lambda lets extendedAnalysis reload the whole base through BtnOK; when it does so is up
    // to Statistics.
    const QStringList lines = Statistics::extendedAnalysis(*g, heading(), [this] { reloadWholeBase(); });
    // The walk over the groups leaves the search of the list starting afresh.
    clearText("sEdit2");
    setStaging(lines);
    // A failed document leaves the text and the list as they are.
    if (!showText(m_window.session(), staging(), QStringLiteral("Анализ приборной базы ")))
        return;
    setStaging({});
    clearText("sEditObr");
    reloadWholeBase();
    toFirstRow();
}

void StatisticsController::single(Statistics::Kind kind)
{
    StringGrid *g = m_window.grid(QStringLiteral("SG9"));
    if (!g)
        return;
    setStaging({});
    // Unlike the extended analysis, a single statistic takes the current filter text of sEditObr,
    // which is why that field is cleared only after this call.
    const QStringList lines =
        Statistics::singleStatistic(*g, kind, heading(), Controls::editText(m_window, QStringLiteral("sEditObr")));
    clearText("sEdit2");
    setStaging(lines);
    if (!showText(m_window.session(), staging(), QStringLiteral("Статистика базы ")))
        return;
    toFirstRow();
    clearText("sEditObr");
    setStaging({});
    reloadWholeBase();
    // After a successful single statistic, its three menu items are hidden.
    for (const char *n : {"ExportStat_Name", "ExportStat_Types", "ExportStat_TechAttr"})
        m_window.setControlVisible(n, false);
}

void StatisticsController::ExportStat_NameClick()
{
    single(Statistics::Kind::Names);
}

void StatisticsController::ExportStat_TypesClick()
{
    single(Statistics::Kind::Types);
}

void StatisticsController::ExportStat_TechAttrClick()
{
    single(Statistics::Kind::TechAttr);
}
