#include "ColumnFit.h"
#include "StringGrid.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

int tenPerByte(QByteArrayView text)
{
    return int(text.size()) * 10;
}


} // namespace

TEST(ColumnFit, ListColumnsFitTextAndLastTakesTheRest)
{
    StringGrid g(14, 3);
    g.setDefaultColWidth(180);
    g.setCells(3, 0, QStringLiteral("Заводской №")); // header 11 bytes
    g.setCells(3, 1, QStringLiteral("12"));
    g.setCells(1, 1, QString(100, QLatin1Char('x'))); // a long name does not widen column 1
    ASSERT_TRUE(ColumnFit::fit(g, ColumnFit::Layout::List, 1000, tenPerByte));
    EXPECT_EQ(g.ColWidths(3), 11 * 10 + 10);
    EXPECT_EQ(g.ColWidths(1), 180);
    EXPECT_EQ(g.ColWidths(6), 180);
    EXPECT_EQ(g.ColWidths(4), 10); // all empty: the margin alone
}

TEST(ColumnFit, LastColumnAllowanceByLayout)
{
    // Columns 0..12 sum to 900 in a 1000-pixel window; 1, 2 and 6 stay 180.
    struct Case
    {
        ColumnFit::Layout layout;
        int cols;
        int textLength; // of the fitted columns, so that columns 0..12 sum to 900
        int expected;
    } cases[] = {
        {ColumnFit::Layout::List, 14, 26, 130},     // ten fitted columns of 36
        {ColumnFit::Layout::Planning, 14, 10, 200}, // column 0 stays 180, nine of 20
    };
    for (const Case &c : cases) {
        StringGrid g(c.cols, 3);
        g.setDefaultColWidth(180);
        for (int col : {0, 3, 4, 5, 7, 8, 9, 10, 11, 12})
            g.setCells(col, 1, QString(c.textLength, QLatin1Char('x')));
        ColumnFit::fit(g, c.layout, 1000, [](QByteArrayView t) { return int(t.size()); });
        int sum = 0;
        for (int col = 0; col <= 12; ++col)
            sum += g.ColWidths(col);
        ASSERT_EQ(sum, 900);
        EXPECT_EQ(g.ColWidths(13), c.expected) << int(c.layout);
    }
    // The print copy fits every column, so its sum differs; its allowance is 40.
    StringGrid p(14, 2);
    for (int col = 0; col <= 12; ++col)
        p.setCells(col, 1, QString(60, QLatin1Char('x'))); // 60 + 10 margin = 70 each, 910 in all
    ColumnFit::fit(p, ColumnFit::Layout::Print, 1000, [](QByteArrayView t) { return int(t.size()); });
    EXPECT_EQ(p.ColWidths(13), 1000 - 910 + 40);
}

TEST(ColumnFit, ScheduleMonthsNeverBelowThirty)
{
    StringGrid g(27, 3);
    g.setDefaultColWidth(190);
    for (int col : {3, 4, 5, 7, 8, 9, 10, 11, 12})
        g.setCells(col, 1, QString(200, QLatin1Char('x')));
    ASSERT_TRUE(ColumnFit::fit(g, ColumnFit::Layout::Planning, 1000, tenPerByte));
    EXPECT_EQ(g.ColWidths(13), 0);
    for (int m = 15; m <= 26; ++m)
        EXPECT_EQ(g.ColWidths(m), 30);
}

TEST(ColumnFit, ScheduleMonthsAreAtLeastAsWideAsTheirHeadings)
{
    StringGrid g(27, 3);
    g.setDefaultColWidth(190);
    for (int col : {3, 4, 5, 7, 8, 9, 10, 11, 12})
        g.setCells(col, 1, QString(200, QLatin1Char('x')));
    g.setCells(15, 0, QStringLiteral("Январь"));
    g.setCells(23, 0, QStringLiteral("Сентябрь"));
    g.setCells(23, 1, QStringLiteral(" xxx"));
    ASSERT_TRUE(ColumnFit::fit(g, ColumnFit::Layout::Planning, 1000, tenPerByte));
    EXPECT_EQ(g.ColWidths(15), 6 * 10 + 10);
    EXPECT_EQ(g.ColWidths(23), 8 * 10 + 10);
    EXPECT_EQ(g.ColWidths(16), 30); // no heading: a twelfth of the room, never below thirty
}

TEST(ColumnFit, WholeBaseHidesColumnZeroAndFixedRow)
{
    StringGrid g(14, 3);
    g.setCells(0, 0, QStringLiteral("Локализация"));
    g.setOption(StringGrid::goRowSelect, true);
    ASSERT_TRUE(ColumnFit::fit(g, ColumnFit::Layout::WholeBase, 1000, tenPerByte));
    EXPECT_EQ(g.ColWidths(0), 0);
    EXPECT_EQ(g.FixedRows(), 0);
    EXPECT_EQ(g.Cells(0, 0), QString());
    EXPECT_FALSE(g.hasOption(StringGrid::goRowSelect));
}

TEST(ColumnFit, ObjectLayoutLeavesRoomForParameterColumn)
{
    StringGrid g(14, 3);
    g.setDefaultColWidth(180);
    ASSERT_TRUE(ColumnFit::fit(g, ColumnFit::Layout::Object, 1000, tenPerByte, 204));
    EXPECT_EQ(g.ColWidths(0), 4);
    int sum = 0;
    for (int col = 0; col <= 12; ++col)
        sum += g.ColWidths(col);
    EXPECT_EQ(g.ColWidths(13), 1000 - sum - 204 + 230);
}

TEST(ColumnFit, NarrowGridOnlyFitsWhatItHas)
{
    StringGrid g(5, 2);
    EXPECT_FALSE(ColumnFit::fit(g, ColumnFit::Layout::List, 1000, tenPerByte));
    EXPECT_FALSE(ColumnFit::fit(g, ColumnFit::Layout::Planning, 1000, tenPerByte));
}

TEST(ColumnFit, ALineOfThousandsOfCellsIsMeasuredOnceAndSetInOneGo)
{
    constexpr int Cols = 10001; // a line of 10 000 TABs
    StringGrid g(Cols, 3);
    g.setDefaultColWidth(180);
    g.setRowCells(1, QStringList(Cols, QStringLiteral("x")));
    int measured = 0, widthChanges = 0;
    QObject::connect(&g, &StringGrid::colWidthsChanged, [&] { ++widthChanges; });
    ColumnFit::fit(g, ColumnFit::Layout::List, 1000, [&](QByteArrayView t) {
        ++measured;
        return int(t.size()) * 10;
    });
    EXPECT_EQ(measured, Cols - 4); // every cell once, but those of the columns left alone
    EXPECT_EQ(widthChanges, 1);    // the view lays its columns out once, not once per column
    EXPECT_EQ(g.ColWidths(9000), 20);
    EXPECT_EQ(g.ColWidths(1), 180); // left alone
}

TEST(ColumnFit, KeptWidthsAreMeasuredAgainOnlyWhereTheCellsChanged)
{
    StringGrid g(14, 4);
    g.setCells(3, 1, QStringLiteral("12345"));
    g.setCells(4, 2, QStringLiteral("123"));
    ColumnFit::Cache cache;
    int measured = 0;
    auto fit = [&](ColumnFit::Layout layout = ColumnFit::Layout::List) {
        measured = 0;
        ColumnFit::fit(g, layout, 1000, [&](QByteArrayView t) { ++measured; return int(t.size()) * 10; }, 0, &cache);
    };
    fit();
    EXPECT_EQ(cache.rowsRead, 4);
    EXPECT_EQ(g.ColWidths(3), 60);

    struct Step
    {
        const char *what;
        std::function<void()> change;
        int rowsRead;
        int measuredCells; // of the texts measured (empty cells are not)
        int col3, col4;    // widths after the fit
    } steps[] = {
        {"nothing changed", [] {}, 0, 0, 60, 40},
        {"the same text again", [&] { g.setCells(3, 1, QStringLiteral("12345")); }, 0, 0, 60, 40},
        {"a wider cell", [&] { g.setCells(3, 2, QStringLiteral("1234567")); }, 4, 2, 80, 40},
        {"the widest cell narrower", [&] { g.setCells(3, 2, QStringLiteral("1")); }, 4, 2, 60, 40},
        {"a column left alone", [&] { g.setCells(1, 1, QString(50, QLatin1Char('x'))); }, 0, 0, 60, 40},
        {"a row replaced", [&] { g.setRowCells(1, {QString(), QString(), QString(), QStringLiteral("12")}); }, 4, 3,
         30, 40},
        {"a row removed", [&] { g.deleteRow(2); }, 3, 1, 30, 10},
    };
    for (const Step &s : steps) {
        s.change();
        fit();
        EXPECT_EQ(cache.rowsRead, s.rowsRead) << s.what;
        EXPECT_EQ(measured, s.measuredCells) << s.what;
        EXPECT_EQ(g.ColWidths(3), s.col3) << s.what;
        EXPECT_EQ(g.ColWidths(4), s.col4) << s.what;
    }

    // The whole-base layout sets column 0 itself: the "№" a tab switch puts there and the fit
    // takes away again costs no measuring.
    fit(ColumnFit::Layout::WholeBase);
    g.setCells(0, 0, QStringLiteral("№"));
    fit(ColumnFit::Layout::WholeBase);
    EXPECT_EQ(cache.rowsRead, 0);
    EXPECT_EQ(g.Cells(0, 0), QString());
}

TEST(ColumnFit, ALargeGridMeasuredInBlocksGivesTheWidthsOfOnePlainPass)
{
    // Enough rows to be split across threads, a count no block size divides.
    constexpr int Rows = 40003, Cols = 14;
    auto cell = [](int col, int row) { return QByteArray((row * 7 + col * 3) % 11, char('a' + col)); };
    std::vector<QByteArray> lines(Rows);
    for (int r = 0; r < Rows; ++r) {
        QByteArrayList cells;
        for (int c = 0; c < Cols; ++c)
            cells.append(cell(c, r));
        lines[size_t(r)] = cells.join('\t');
    }
    // Each column's widest cell placed where a split or a short line could lose it.
    struct Placement
    {
        const char *where;
        int row, col;
        int cells; // of the line holding it: fewer or more than the grid's columns
    } placements[] = {
        {"the first row", 0, 0, Cols},
        {"the last row", Rows - 1, 3, Cols},
        {"the last row of the first quarter", Rows / 4 - 1, 4, Cols},
        {"the first row of the second quarter", Rows / 4, 5, Cols},
        {"the middle", Rows / 2, 7, Cols},
        {"the line's last cell, no TAB after it", Rows / 2 + 1, 8, 9},
        {"a line of more cells than columns", 3 * Rows / 4, 12, 20},
        {"the grid's last column", 3 * Rows / 4 + 1, 13, Cols},
    };
    for (const Placement &p : placements) {
        QByteArrayList cells;
        for (int c = 0; c < p.cells; ++c)
            cells.append(c == p.col ? QByteArray(30 + p.col, 'W') : cell(c, p.row));
        lines[size_t(p.row)] = cells.join('\t');
    }
    lines[7] = "x\t\t\tonly four cells, the rest missing";
    StringGrid g;
    g.assign(std::move(lines), Cols, 1);

    std::vector<int> plain(Cols, 0);
    int nonEmpty = 0;
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Cols; ++c) {
            const int size = int(g.cellBytes(c, r).size());
            plain[size_t(c)] = std::max(plain[size_t(c)], size * 10);
            nonEmpty += size > 0;
        }
    }
    for (const Placement &p : placements)
        ASSERT_EQ(plain[size_t(p.col)], (30 + p.col) * 10) << p.where;

    // The width function is called from several threads: it counts with atomics.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> measured = 0, elsewhere = 0;
    ColumnFit::Cache cache;
    auto fit = [&] {
        measured = 0;
        ColumnFit::fit(g, ColumnFit::Layout::Print, 1000, [&](QByteArrayView t) {
            measured.fetch_add(1, std::memory_order_relaxed);
            if (std::this_thread::get_id() != caller)
                elsewhere.fetch_add(1, std::memory_order_relaxed);
            return int(t.size()) * 10;
        }, 0, &cache);
    };
    fit();
    EXPECT_EQ(cache.widest, plain);
    EXPECT_EQ(measured, nonEmpty); // every cell once: the blocks neither overlap nor leave rows out
    EXPECT_EQ(cache.rowsRead, Rows);
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(elsewhere, 0);
    }

    fit(); // nothing changed
    EXPECT_EQ(cache.rowsRead, 0);
    EXPECT_EQ(measured, 0);

    g.setCells(4, Rows / 4 - 1, QStringLiteral("1")); // the widest of column 4 narrower
    fit();
    EXPECT_EQ(cache.rowsRead, Rows);
    EXPECT_LT(cache.widest[4], plain[4]);
    EXPECT_EQ(cache.widest[4], 10 * 10);
    EXPECT_EQ(cache.widest[5], plain[5]);
}

TEST(ColumnFit, AnAdvanceTableGivesTheWidestSumOfEachColumn)
{
    // 'W' is four times as wide as any other byte: the widest text is not the longest one, and
    // a short cell after a wide one cannot widen its column.
    auto table = std::make_shared<std::array<int, 256>>();
    table->fill(5);
    (*table)['W'] = 20;
    const ColumnFit::Advances advances{table};
    struct Case
    {
        const char *what;
        QStringList cells; // of one column, from row 1 down
        int widest;
    } cases[] = {
        {"fewer wide bytes beat more narrow ones", {"aaaaaaaaaaaaaaa", "WWWW", "aaa"}, 80},
        {"more narrow bytes beat fewer wide ones", {"WWW", "aaaaaaaaaaaaaaa"}, 75},
        {"the widest last, after shorter ones", {"aaaa", "aWa", "WWWWW"}, 100},
        {"equal sums", {"Waaa", "aaaaaa", "a"}, 35},
        {"empty cells only", {"", ""}, 0},
    };
    for (const Case &c : cases) {
        StringGrid g(14, int(c.cells.size()) + 1);
        for (int r = 0; r < c.cells.size(); ++r)
            g.setCells(3, r + 1, c.cells[r]);
        ColumnFit::Cache cache;
        ColumnFit::fit(g, ColumnFit::Layout::List, 1000, advances, 0, &cache);
        EXPECT_EQ(cache.widest[3], c.widest) << c.what;
        EXPECT_EQ(g.ColWidths(3), c.widest + 10) << c.what;
    }
}
