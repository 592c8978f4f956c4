// The window's first size on common screens, and how narrow it may become.
#include "WindowFixture.h"

#include "GridView.h"
#include "StringGrid.h"

#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WindowSize : public StartedWindow
{
protected:
    // Columns 0 ... 12 of the warehouse list, each this wide.
    void setListColumns(int width)
    {
        StringGrid *g = w->grid(QStringLiteral("SG1"));
        for (int c = 0; c <= 12; ++c)
            g->setColWidths(c, width);
    }
};

} // namespace

TEST_F(WindowSize, StartsWideEnoughForTheListsOrMaximised)
{
    const QSize laptop(1366, 768 - 40); // free area under a panel
    const QSize desktop(1920, 1080 - 40);
    const int defaultWidth = w->width();
    struct Case {
        int columnWidth; // of columns 0 ... 12
        QSize screen;
        bool maximised;
        int width; // when not maximised
    } cases[] = {
        {60, laptop, false, defaultWidth},                                // columns fit the usual size
        {60, desktop, false, defaultWidth},
        {110, desktop, false, 13 * 110 + GridView::LastColumnMinimum + 40}, // wider than the usual size
        {110, laptop, true, 0},                                           // wider than the screen
        {60, QSize(1024, 600), true, 0},                                  // a small screen
    };
    for (const Case &c : cases) {
        setListColumns(c.columnWidth);
        const Form1::StartSize start = w->startSize(c.screen);
        EXPECT_EQ(start.maximised, c.maximised) << c.columnWidth << " " << c.screen.width();
        if (start.maximised)
            continue;
        EXPECT_EQ(start.size.width(), c.width) << c.columnWidth << " " << c.screen.width();
        EXPECT_LE(start.size.width(), c.screen.width());
        EXPECT_LE(start.size.height(), c.screen.height());
    }
}

TEST_F(WindowSize, ShrinksBelowTheEditorAndKeepsTheLastColumnVisible)
{
    w->setControlVisible("sPanel6", true); // the instrument editor, the widest panel
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_LT(w->minimumSizeHint().width(), 1000);

    w->resize(900, w->height());
    ASSERT_TRUE(waitUntil([this] { return w->width() == 900; })) << w->width();
    GridView *sg1 = w->view("SG1");
    StringGrid *g = sg1->grid();
    for (const int remark : {0, -1, -30}) { // what the fitting leaves when the others fill the window
        g->setColWidths(13, remark);
        EXPECT_FALSE(sg1->isColumnHidden(13)) << remark;
        EXPECT_GE(sg1->horizontalHeader()->sectionSize(13), GridView::LastColumnMinimum) << remark;
    }
}
