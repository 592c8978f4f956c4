/*
 * Tests of the Sorting functions on StringGrid list tables: text order by Windows-1251 bytes, date
 * order, the menu items, and the save that follows a menu sort. listOf builds a table with a
 * header row, numbered data rows and the empty last row that each sort must leave in place. column
 * reads one column back without those two rows. plainSelectionSort is the reference that
 * selectionSortOrder must match on random ranks, including equal and negative ones. The last tests
 * run the menu sort on a base made by TempProgram, once in read-only mode and once with the save
 * made to fail.
 */
#include "TestSupport.h"

#include "FailingSave.h"
#include "Dates.h"
#include "InstrumentRow.h"
#include "Sorting.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <memory>

#include <gtest/gtest.h>

namespace {

// A list table: header, one row per key in `col` (column 1 names the row "r1", "r2" ... so the
// test can follow it), running numbers in column 0, and the empty last row.
std::unique_ptr<StringGrid> listOf(int col, const QStringList &keys)
{
    // 14 columns and keys + 2 rows: the header row 0, one row per key, and the empty last row.
    auto grid = std::make_unique<StringGrid>(14, int(keys.size()) + 2);
    StringGrid &g = *grid;
    g.setCells(ColNo, 0, QStringLiteral("№"));
    g.setCells(ColRemark, 0, QStringLiteral("Примечание"));
    for (int i = 0; i < keys.size(); ++i) {
        g.setCells(ColNo, i + 1, QString::number(i + 1));
        // When the key column is the name column itself, the keys take the place of the r1, r2
        // labels.
        if (col != ColName)
            g.setCells(ColName, i + 1, QStringLiteral("r%1").arg(i + 1));
        g.setCells(col, i + 1, keys[i]);
    }
    return grid;
}

// Rows 1 to RowCount-2, leaving out the header and the empty last row.
QStringList column(const StringGrid &g, int col)
{
    QStringList out;
    for (int r = 1; r < g.RowCount() - 1; ++r)
        out.append(g.Cells(col, r));
    return out;
}

// The sort exactly as the register has always run it: O(n^2) selection sort with swaps.
std::vector<int> plainSelectionSort(const std::vector<int> &ranks)
{
    std::vector<int> at(ranks.size());
    for (size_t i = 0; i < at.size(); ++i)
        at[i] = int(i);
    // A negative rank is neither smaller nor larger than anything. With ranks {2,-1,0}, i=0 picks
    // index 2 and the swap gives {2,1,0}; at i=1 the -1 row stays where it is.
    auto smaller = [&](int a, int b) { return ranks[size_t(a)] >= 0 && ranks[size_t(b)] >= 0 && ranks[size_t(a)] < ranks[size_t(b)]; };
    for (size_t i = 0; i < at.size(); ++i) {
        size_t chosen = i;
        for (size_t j = i + 1; j < at.size(); ++j) {
            if (smaller(at[j], at[chosen]))
                chosen = j;
        }
        // Swapping the chosen row with a distant one makes the sort unstable, which the test on
        // equal keys relies on.
        std::swap(at[i], at[chosen]);
    }
    return at;
}

struct TextCase
{
    const char *what;
    int col;
    QStringList keys;
    QStringList sorted;
};

// Gives gtest the case's label for failure messages.
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.what;
}

} // namespace

class SortByText : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(SortByText, OrdersRowsByWindows1251Bytes)
{
    const TextCase &c = GetParam();
    auto gp = listOf(c.col, c.keys);
    StringGrid &g = *gp;
    Sorting::SortGridByText(g, c.col);
    EXPECT_EQ(column(g, c.col), c.sorted);
}

// Expected orders: the empty key first, digits compared character by character so "10" comes
// before "9", Latin before Cyrillic, capitals before small letters, Ё and ё before the rest of
// their case, and a prefix before every longer string.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortByText,
    ::testing::Values(
        TextCase{"cyrillic_after_latin", ColName,
                 {"яблоко", "мир", "Apple", "Мир", "Ёж", "apple", "9", "10", "ёлка", "", "Я"},
                 {"", "10", "9", "Apple", "apple", "Ёж", "ёлка", "Мир", "Я", "мир", "яблоко"}},
        TextCase{"e_with_diaeresis_capital_small", ColName, {"мост", "Мост", "Ёмкость"}, {"Ёмкость", "Мост", "мост"}},
        TextCase{"intervals_as_text", ColInter, {"12", "6", "24", ""}, {"", "12", "24", "6"}},
        TextCase{"prefix_first", ColRemark, {"КП вып", "КП", "К", "КП вып: 1"}, {"К", "КП", "КП вып", "КП вып: 1"}}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(Sorting, EqualKeysFollowTheSelectionSortNotAStableOne)
{
    // A and B equal, C smaller: C is swapped with A, which lands behind B.
    auto gp = listOf(ColModel, {"МП-100", "МП-100", "ДМ-02"});
    StringGrid &g = *gp;
    g.setCells(ColName, 1, QStringLiteral("A"));
    g.setCells(ColName, 2, QStringLiteral("B"));
    g.setCells(ColName, 3, QStringLiteral("C"));
    Sorting::SortGridByText(g, ColModel);
    EXPECT_EQ(column(g, ColName), QStringList({"C", "B", "A"}));
}

TEST(Sorting, MatchesThePlainSelectionSortOnRandomKeys)
{
    // A fixed seed, so every run checks the same 300 rounds.
    QRandomGenerator rng(20240315);
    for (int round = 0; round < 300; ++round) {
        // n runs from 1 to 39 and ranks from -1 to 5, since the upper bound is exclusive.
        const int n = int(rng.bounded(1, 40));
        std::vector<int> ranks(static_cast<size_t>(n));
        for (int &r : ranks)
            r = int(rng.bounded(-1, 6)); // few distinct keys, some not comparable
        ASSERT_EQ(Sorting::selectionSortOrder(ranks), plainSelectionSort(ranks)) << "round " << round;
    }
}

// The running numbers keep their places while the names and their remarks move; the header, the
// row count of 5 and the empty last row are unchanged.
TEST(Sorting, NumbersAndEmptyLastRowStay)
{
    auto gp = listOf(ColName, {"Термометр", "Манометр", "Барометр"});
    StringGrid &g = *gp;
    g.setCells(ColRemark, 2, QStringLiteral("в цехе"));
    const QByteArray header = g.rawLine(0);
    Sorting::SortGridByText(g, ColName);
    EXPECT_EQ(column(g, ColNo), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(g, ColName), QStringList({"Барометр", "Манометр", "Термометр"}));
    EXPECT_EQ(g.Cells(ColRemark, 2), QStringLiteral("в цехе")); // the remark moved with its row
    EXPECT_EQ(g.rawLine(0), header);
    EXPECT_EQ(g.RowCount(), 5);
    EXPECT_TRUE(g.rawLine(4).isEmpty());
}

// An empty table and a table with a single row keep every line byte for byte.
TEST(Sorting, TablesWithoutTwoRowsAreUnchanged)
{
    for (const QStringList &keys : {QStringList(), QStringList({"Манометр"})}) {
        auto gp = listOf(ColName, keys);
        StringGrid &g = *gp;
        std::vector<QByteArray> before;
        for (int r = 0; r < g.RowCount(); ++r)
            before.push_back(g.rawLine(r));
        Sorting::SortGridByText(g, ColName);
        for (int r = 0; r < g.RowCount(); ++r)
            EXPECT_EQ(g.rawLine(r), before[size_t(r)]);
    }
}

TEST(Sorting, DatesThatAreNotDatesKeepTheirPlaces)
{
    // Only the valid dates are reordered, among the places they held (1, 3 and 5): 01.01.2023,
    // 15.01.2024, 01.02.2024. Text, the empty cell and 31 February keep their places.
    auto gp = listOf(ColD2, {"01.02.2024", "нет", "15.01.2024", "", "01.01.2023", "31.02.2024"});
    StringGrid &g = *gp;
    Sorting::SortGridByDate(g, ColD2);
    EXPECT_EQ(column(g, ColD2),
              QStringList({"01.01.2023", "нет", "15.01.2024", "", "01.02.2024", "31.02.2024"}));
    // As text the same cells order differently: dates are compared as dates.
    auto tp = listOf(ColD2, {"01.02.2024", "15.01.2023"});
    StringGrid &t = *tp;
    Sorting::SortGridByDate(t, ColD2);
    // As text "01" sorts before "15", but by date 15.01.2023 is earlier.
    EXPECT_EQ(column(t, ColD2), QStringList({"15.01.2023", "01.02.2024"}));
}

TEST(Sorting, VerificationDateItemSortsByIntervalThenDate)
{
    auto gp = listOf(ColInter, {"12", "", "6", "12", "24"});
    StringGrid &g = *gp;
    const char *d2[] = {"01.06.2025", "", "01.03.2025", "01.01.2025", "01.02.2026"};
    for (int r = 1; r <= 5; ++r)
        g.setCells(ColD2, r, QString::fromLatin1(d2[r - 1]));
    // D2 is one of the items, so the pointer findItem returns is not null here.
    Sorting::sortByItem(g, *Sorting::findItem(QStringLiteral("D2")));
    // The date sort is a whole sort of its own: the empty interval stays on top (its row has no
    // date), the dated rows follow by date whatever their interval.
    EXPECT_EQ(column(g, ColInter), QStringList({"", "12", "6", "12", "24"}));
    EXPECT_EQ(column(g, ColD2), QStringList({"", "01.01.2025", "01.03.2025", "01.06.2025", "01.02.2026"}));
    // Eleven items in all, and GRSI is not among them.
    EXPECT_EQ(Sorting::items().size(), 11u);
    EXPECT_EQ(Sorting::findItem(QStringLiteral("GRSI")), nullptr);
}

TEST(Sorting, WholeBaseRowsMoveWithTheirLocationLabels)
{
    auto gp = listOf(ColName, {"Термометр", "Барометр"});
    StringGrid &g = *gp;
    g.setCells(0, 1, QStringLiteral("СКЛАД"));
    g.setCells(0, 2, QStringLiteral("Котельная"));
    Sorting::SortBaseGridByText(g, ColName);
    // Column 0's location labels move with their rows, in the text sort and in the date sort
    // alike.
    EXPECT_EQ(column(g, 0), QStringList({"Котельная", "СКЛАД"}));
    g.setCells(ColD2, 1, QStringLiteral("01.01.2026"));
    g.setCells(ColD2, 2, QStringLiteral("01.01.2025"));
    Sorting::SortBaseGridByDate(g, ColD2);
    EXPECT_EQ(column(g, 0), QStringList({"СКЛАД", "Котельная"}));
}

TEST(Sorting, TwentyThousandReversedRowsSortIntoOrder)
{
    // Reverse order with many equal keys: the worst the old quadratic sort could meet (its time
    // is measured in bench/).
    const int n = 20000;
    StringGrid g(14, n + 2);
    for (int r = 1; r <= n; ++r) {
        // Row r holds its number r, a name padded with n-r so the names run in reverse, a model
        // from r mod 7 so many keys are equal, and as the date in ColD2 1 January 2030 less r
        // days.
        g.setRawLine(r, cp1251(QStringLiteral("%1\tМанометр %2\tМП-%3\t\t\t\t\t\t\t\t12\t01.01.2024\t%4\t")
                                   .arg(r)
                                   .arg(n - r, 6, 10, QLatin1Char('0'))
                                   .arg(r % 7)
                                   .arg(Dates::format(QDate(2030, 1, 1).addDays(-r)))));
    }
    Sorting::SortGridByText(g, ColName);
    Sorting::SortGridByText(g, ColModel);
    Sorting::sortByItem(g, *Sorting::findItem(QStringLiteral("D2")));
    // The running number 1 stays in the first row whatever moves.
    EXPECT_EQ(g.Cells(ColNo, 1), QStringLiteral("1"));
    // Row n's date, 20000 days back, comes first; row 1's, 31.12.2029, comes last.
    EXPECT_EQ(g.Cells(ColD2, 1), Dates::format(QDate(2030, 1, 1).addDays(-n)));
    EXPECT_EQ(g.Cells(ColD2, n), QStringLiteral("31.12.2029"));
}

TEST(Sorting, MenuSortSavesTheTableExceptInReadOnlyMode)
{
    TempProgram p;
    const QString data = p.makeBase();
    // Both the local and the shared data folder point at the base made for this test.
    p.session.LocDBFDir = p.session.DBFDir = data;
    const QString file = data + QStringLiteral("Приборы КИП и А СКЛАД.dat");
    auto gp = listOf(ColName, {"Термометр", "Барометр"});
    StringGrid &g = *gp;
    const Sorting::Item &byName = *Sorting::findItem(QStringLiteral("Name"));

    p.session.readOnlyRun = true;
    writeBytes(file, "other user's table\r\n");
    // In read-only mode no error comes back, and both the file and the grid keep their order.
    EXPECT_FALSE(Sorting::sortTable(p.session, g, byName, file));
    EXPECT_EQ(readBytes(file), QByteArray("other user's table\r\n"));
    EXPECT_EQ(g.Cells(ColName, 1), QStringLiteral("Термометр"));

    p.session.readOnlyRun = false;
    // Error converts to false when the sort and the save succeed.
    EXPECT_FALSE(Sorting::sortTable(p.session, g, byName, file));
    const QByteArray saved = readBytes(file);
    // The saved header keeps its tab-separated empty columns, and row 1 is now Барометр with its
    // running number 1.
    EXPECT_TRUE(saved.startsWith(cp1251(QStringLiteral("№\t\t\t\t\t\t\t\t\t\t\t\t\tПримечание\r\n1\tБарометр\t"))));
    // The file ends with the Термометр row, its 12 empty columns and the empty last row of 13
    // tabs.
    EXPECT_TRUE(saved.endsWith("\r\n2\t" + cp1251(QStringLiteral("Термометр")) + QByteArray(12, '\t') + "\r\n"
                               + QByteArray(13, '\t') + "\r\n"));
}

// The grid must not show an order its file does not have: a later save would then write the
// rows of another order under the user's eyes.
TEST(Sorting, MenuSortWhoseTableCannotBeSavedKeepsTheOrder)
{
    TempProgram p;
    const QString data = p.makeBase();
    p.session.LocDBFDir = p.session.DBFDir = data;
    const QString file = data + QStringLiteral("Приборы КИП и А СКЛАД.dat");
    auto gp = listOf(ColName, {"Термометр", "Барометр"});
    StringGrid &g = *gp;
    // Saved first, so the file holds the grid's current order.
    ASSERT_FALSE(TableFile::SaveGridToFile(file, g));
    const QByteArray table = readBytes(file);

    // While full exists, the test expects saving under this file name to fail.
    const FailingSave full(QStringLiteral("Приборы КИП и А СКЛАД.dat"));
    const Error e = Sorting::sortTable(p.session, g, *Sorting::findItem(QStringLiteral("Name")), file);
    // The error must name the file, the grid must keep its old order, and the file its old bytes.
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->contains(QStringLiteral("СКЛАД.dat"))) << e->toStdString();
    EXPECT_EQ(g.Cells(ColName, 1), QStringLiteral("Термометр"));
    EXPECT_EQ(g.Cells(ColName, 2), QStringLiteral("Барометр"));
    EXPECT_EQ(readBytes(file), table);
}
