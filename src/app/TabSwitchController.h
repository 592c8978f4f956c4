#pragma once

#include "FileReads.h"
#include "StateSummary.h"

#include <QObject>
#include <QStringList>

#include <functional>

class Form1;
class QPrinter;

// The change of the active tab: resets what belongs to the tab left, shows the panels of the
// new tab, recounts the state totals of the whole base into the summary panel, writes the
// verification report on the reports tab, and prints that report.
class TabSwitchController : public QObject
{
    Q_OBJECT

public:
    explicit TabSwitchController(Form1 &form);

    // Handlers. The switch runs when the user changes the tab (a click, a key or the wheel on the
    // tabs); a feature that brings a tab forward itself does not run it.
    void PageC1Change();
    void PopUpPrint6Click();

    // Chooses the printer of the report; false when the user cancels. The print dialog by
    // default; tests print to a file instead.
    using PrinterChoice = std::function<bool(QPrinter &)>;
    void setPrinterChoice(PrinterChoice choice) { m_choosePrinter = std::move(choice); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Totals
    {
        StateSummary::Counts lists[4];
        StateSummary::Group objects;
        StateSummary::Group organisations;
    };

    // An in-place edit still open goes to its file before the tables are read from disk.
    void commitPendingEdit();
    void resetGrids();
    void showPanelsOf(const QString &tab);
    Totals recount();
    void writeSummary(const Totals &totals);
    void writeReport(const Totals &totals);

    Form1 &m_form;
    PrinterChoice m_choosePrinter;
    bool m_userInput = false; // an input event of the tabs is being handled
    // The files one switch reads, shared by the recount and the whole-base views; empty between
    // switches, its memory kept for the next one.
    FileReads m_reads;
};
