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

    // Handlers. The switch runs on every change of the tab, by the user or by a command; only a
    // row dragged over the tabs shows their pages without it, until it is dropped.
    void PageC1Change();
    void PopUpPrint6Click();
    // The panels that belong to the tab shown, without the rest of a switch (the start-up).
    void showOwnPanels();

    // Chooses the printer of the report; false when the user cancels. The print dialog by
    // default; tests print to a file instead.
    using PrinterChoice = std::function<bool(QPrinter &)>;
    void setPrinterChoice(PrinterChoice choice) { m_choosePrinter = std::move(choice); }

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
    // The files one switch reads, shared by the recount and the whole-base views; empty between
    // switches, a bounded part of its memory kept for the next one.
    FileReads m_reads;
};
