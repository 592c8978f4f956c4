#include "GridView.h"
#include "StringGrid.h"

#include <QHeaderView>

#include <gtest/gtest.h>

// Every row of a view has the grid's row height: through loads of new rows, which keep it, and a
// change of the height itself, which reaches every row.
TEST(GridView, RowsKeepTheGridsRowHeight)
{
    StringGrid g(3, 4);
    g.setDefaultRowHeight(30);
    GridView v(&g, QStringLiteral("G"));
    EXPECT_EQ(v.rowHeight(2), 30);

    g.assign(std::vector<QByteArray>(50, QByteArray("a\tb")), 3, 1);
    g.refill([](std::vector<QByteArray> &lines) { lines.assign(80, QByteArray("c")); }, 3, 1);
    ASSERT_EQ(v.model()->rowCount(), 79);
    EXPECT_EQ(v.rowHeight(0), 30);
    EXPECT_EQ(v.rowHeight(78), 30);

    g.setDefaultRowHeight(18);
    EXPECT_EQ(v.rowHeight(0), 18);
    EXPECT_EQ(v.rowHeight(78), 18);
    EXPECT_EQ(v.verticalHeader()->length(), 79 * 18);
}
