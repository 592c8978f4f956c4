#pragma once

#include "ColumnFit.h"
#include "Error.h"

#include <QHash>
#include <QList>
#include <QMainWindow>

class CellPainter;
class GridView;
class QTabWidget;
class StringGrid;
struct Session;

// The main window: builds the widgets with the names the register's handlers use and wires
// their events to the feature classes. Logic lives in the features, not here.
class Form1 : public QMainWindow
{
    Q_OBJECT

public:
    explicit Form1(Session &session, QWidget *parent = nullptr);
    ~Form1() override;

    Session &session() const { return m_session; }

    // The start-up of the window: reads the base, its settings and tables (once per process).
    void FormCreate();
    void FormResize();
    // The first size of the window on a screen with this free area: wide enough for the fitted
    // columns of the lists and a readable last column; where the screen is smaller, maximised.
    struct StartSize
    {
        QSize size;
        bool maximised = false;
    };
    StartSize startSize(const QSize &screen) const;
    void MenuOutClick();
    // Starts a fresh instance of the program and leaves the event loop without the close events.
    // The base goes to the new run at once: from the moment this run lets its lock go it writes
    // nothing (the session reads only), takes no input, and every command still running ends
    // without a word (runEnding); the parameter names of the open object are saved before.
    void Restart();
    bool restartAsked() const { return m_restartAsked; }
    // The program's event loop. A restart asked for before the loop runs (by a step of the
    // start-up, or while one of its messages is open) had no loop to leave: the loop then does not
    // start at all, so the old instance never carries on beside the new one.
    int runEventLoop();
    // Ending a run (Form1ShutDown.cpp): the close, which is never refused, runs the first two once;
    // the destruction runs the last, also after a restart.
    void FormCloseQuery();
    void FormClose();
    void FormDestroy();
    // Saves the parameter names of the open object when they changed (Form1ShutDown.cpp).
    Error saveParameterNames();

    // Controls by their names.
    template <typename T = QWidget>
    T *ctl(const QString &name) const
    {
        return findChild<T *>(name);
    }
    // Enables or shows a control or a menu item by its name; nothing when there is none.
    void setControlEnabled(const char *name, bool on);
    void setControlVisible(const char *name, bool on);
    GridView *view(const QString &name) const { return m_views.value(name); }
    StringGrid *grid(const QString &name) const;
    QTabWidget *PageC1() const { return m_pages; }

    // Width of a cell text in the grids' font; tests replace it.
    void setTextWidth(ColumnFit::TextWidth width)
    {
        m_textWidth = std::move(width);
        m_fitCaches.clear();
    }
    const ColumnFit::TextWidth &textWidth() const { return m_textWidth; }
    // Column fitting for one grid, by its name ("SG1", "SG5", "SG9" ...). Each grid keeps the
    // widest texts of its columns until they change.
    void autoSizeCols(const QString &gridName);
    const ColumnFit::Cache &fitCache(const QString &gridName) { return m_fitCaches[gridName]; }
    void AutoSizeSG1Cols() { autoSizeCols(QStringLiteral("SG1")); }
    void AutoSizeSG2Cols() { autoSizeCols(QStringLiteral("SG2")); }
    void AutoSizeSG3Cols() { autoSizeCols(QStringLiteral("SG3")); }
    void AutoSizeSG4Cols() { autoSizeCols(QStringLiteral("SG4")); }
    void AutoSizeSG5Cols() { autoSizeCols(QStringLiteral("SG5")); }
    void AutoSizeSG7Cols() { autoSizeCols(QStringLiteral("SG7")); }
    void AutoSizeSG8Cols() { autoSizeCols(QStringLiteral("SG8")); }
    void AutoSizeSG9Cols() { autoSizeCols(QStringLiteral("SG9")); }
    void AutoSizeSG10Cols() { autoSizeCols(QStringLiteral("SG10")); }
    void AutoSizeSG10HCols() { autoSizeCols(QStringLiteral("SG10H")); }
    void AutoSizeSGPrintCols() { autoSizeCols(QStringLiteral("SGPrint")); }

    // Counts a grid's verification states into its four counter boxes.
    void countStates(const QString &gridName);
    // Number of instruments in the base shown in MemSumm.
    int memSumm() const;
    void setMemSumm(int count);

signals:
    // The run lets its base go to the run that follows it: whatever still runs ends at once.
    void runEnding();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Window construction (Form1Layout.cpp).
    void buildWindow();
    GridView *makeGrid(const QString &name, int cols, int rows, int colWidth, int rowHeight, int mode,
                       QWidget *parent);

    // Wiring of the features to the controls (one function per feature file).
    void wireFeatures();

    Session &m_session;
    // The feature classes, in the order they were wired; they watch the window's widgets.
    QList<QObject *> m_features;
    QTabWidget *m_pages = nullptr;
    QHash<QString, GridView *> m_views;
    ColumnFit::TextWidth m_textWidth;
    QHash<QString, ColumnFit::Cache> m_fitCaches;
    bool m_closed = false;
    bool m_restartAsked = false;
    bool m_namesSaved = false; // by a restart, before the lock went
    bool m_inputStopped = false;
};
