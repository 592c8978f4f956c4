// Commands that make a row current scroll the list to that row, never sideways: the number,
// the name and the location stay in view.
#include "GridView.h"
#include "ScheduleWindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// NarrowWindow is 700 pixels wide so that the schedule lists are wider than their views. The test
// relies on this, because a horizontal scroll bar with a range above zero is the only way a
// sideways jump can show.
struct NarrowWindow : ScheduleWindowFixture
{
    NarrowWindow()
    {
        // The window is sized before it is shown, so the grids get their narrow viewport and a
        // horizontal scroll range as soon as they are laid out.
        w.resize(700, 560);
        w.show();
        (void)QTest::qWaitForWindowExposed(&w);
        showSchedule();
    }
    void showTab(const char *tab)
    {
        // showTab finds the page by its object name and makes it current in PageC1, which shows
        // that tab's grid.
        QTabWidget *pages = w.PageC1();
        pages->setCurrentWidget(w.ctl(QString::fromLatin1(tab)));
    }
    QLineEdit *edit(const char *name) { return w.ctl<QLineEdit>(QString::fromLatin1(name)); }
    void setBox(const char *name, const QString &text) { w.ctl<QComboBox>(QString::fromLatin1(name))->setEditText(text); }
};

} // namespace

TEST(ListScroll, CommandsKeepTheFirstColumnsInView)
{
    NarrowWindow t;
    // Each command carries a label for failure output, the tab and grid it acts on, and a lambda
    // that performs it through the window's controls.
    const struct
    {
        const char *what;
        const char *tab;
        const char *grid;
        std::function<void(NarrowWindow &)> run;
    } commands[] = {
        {"add", "TS1", "SG1",
         [](NarrowWindow &t) {
             // The add command needs its combo boxes filled before BtnAdd is clicked.
             t.setBox("CmbName", QStringLiteral("Датчик"));
             t.setBox("CmbModel", QStringLiteral("АИР-20"));
             t.setBox("CmbTechAttr", QStringLiteral("0-1 МПа"));
             t.setBox("CmbKlass", QStringLiteral("0,5"));
             t.setBox("CmbYear", QStringLiteral("2022"));
             t.button("BtnAdd")->click();
         }},
        {"sort", "TS1", "SG1", [](NarrowWindow &t) { t.w.findChild<QAction *>(QStringLiteral("S1_Name"))->trigger(); }},
        {"search", "TS9", "SG9",
         [](NarrowWindow &t) {
             t.w.ctl<QRadioButton>(QStringLiteral("sRadioButton1"))->setChecked(true);
             t.edit("sEdit2")->setText(QStringLiteral("МАНОМЕТР"));
             t.wb->sButton9Click();
         }},
        {"show only", "TS9", "SG9",
         [](NarrowWindow &t) {
             t.w.ctl<QComboBox>(QStringLiteral("CmbSearch"))->setCurrentText(QStringLiteral("в Типе и марке"));
             t.edit("sEditObr")->setText(QStringLiteral("МП-100"));
             t.wb->sBtn_ShowDeviceClick();
         }},
        {"due for verification", "TS9", "SG9", [](NarrowWindow &t) { t.button("Button4")->click(); }},
    };
    // The same sequence runs for each command: show its tab, scroll to the left, click a cell, run
    // the command, then check the scroll position and that the current row is in view.
    for (const auto &c : commands) {
        t.showTab(c.tab);
        GridView *v = t.w.view(QString::fromLatin1(c.grid));
        ASSERT_TRUE(waitUntil([v] { return v->isVisible(); })) << c.what;
        ASSERT_GT(v->horizontalScrollBar()->maximum(), 0) << c.what << ": the list must be wider than the window";
        // The user has scrolled to the left and clicked into the name of the first row.
        v->horizontalScrollBar()->setValue(0);
        const QPoint name = v->cellRect(1, 1).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, name);
        // This check keeps a scroll caused by the click itself apart from one caused by the
        // command.
        ASSERT_EQ(v->horizontalScrollBar()->value(), 0) << c.what;
        c.run(t);
        // Pending scroll requests from the command are processed here, so the checks below see
        // their effect.
        QCoreApplication::processEvents();
        EXPECT_EQ(v->horizontalScrollBar()->value(), 0) << c.what;
        const QRect row = v->visualRect(v->currentIndex());
        // The point at x = 1 on the current row's height lies inside the viewport only if that row
        // is scrolled into view vertically.
        EXPECT_TRUE(v->viewport()->rect().contains(QPoint(1, row.center().y()))) << c.what << ": the row is in view";
    }
}

// A list shown after a command made one of its rows current does not jump sideways either, while
// the user's own moves across the cells still scroll to the cell.
TEST(ListScroll, HiddenListShowsItsFirstColumnsAndKeysStillScroll)
{
    NarrowWindow t;
    t.showTab("TS2");
    StringGrid &warehouse = *t.w.grid(QStringLiteral("SG1"));
    // The selection spans columns 0 to 13 of row 2 while the tab TS2 is shown, so SG1 is hidden
    // when its current cell is set.
    warehouse.setSelection(QRect(QPoint(0, 2), QPoint(13, 2)));
    t.showTab("TS1");
    GridView *v = t.w.view(QStringLiteral("SG1"));
    ASSERT_TRUE(waitUntil([v] { return v->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(v->horizontalScrollBar()->value(), 0);

    // With row selection off, each Right key moves one cell. Thirteen presses from column 0 reach
    // column 13, which lies beyond the narrow view, so the bar must move.
    warehouse.setOption(StringGrid::goRowSelect, false);
    warehouse.selectCell(0, 2);
    v->setFocus();
    for (int i = 0; i < 13; ++i)
        QTest::keyClick(v, Qt::Key_Right);
    EXPECT_GT(v->horizontalScrollBar()->value(), 0);
}
