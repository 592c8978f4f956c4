/*
 * Checks the statistics built from an instrument grid: grouping one column, the whole-base
 * extended analysis, and the single statistic of a filtered list. Each test first builds a fresh
 * grid with baseList, then passes it with the shared heading to one Statistics call and compares
 * the text lines it returns. countColumn also sorts the grid itself, so the grouping test checks
 * both the lines and the new row order. The instrument total always comes from the heading's
 * number, never from the rows, as the expected lines show.
 */
#include "InstrumentRow.h"
#include "Statistics.h"
#include "StringGrid.h"

#include <gtest/gtest.h>

namespace {

// The whole-base list: header, one row per (name, type, characteristic), the empty last row.
std::unique_ptr<StringGrid> baseList(const std::vector<std::array<const char *, 3>> &rows)
{
    // Two more rows than data: row 0 is the header, rows 1..n the instruments, and the last row
    // stays empty; three instruments give a 14 by 5 grid. Only column 0 and the name, model and
    // characteristic columns are filled.
    auto g = std::make_unique<StringGrid>(14, int(rows.size()) + 2);
    g->setCells(0, 0, QStringLiteral("Локализация  СИ"));
    g->setCells(ColName, 0, QStringLiteral("Наименование СИ"));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = int(i) + 1;
        // Column 0 gets a location numbered by its row, so no two rows are identical there.
        g->setCells(0, r, QStringLiteral("Склад Строка №%1").arg(r));
        g->setCells(ColName, r, QString::fromUtf8(rows[i][0]));
        g->setCells(ColModel, r, QString::fromUtf8(rows[i][1]));
        g->setCells(ColTechAttr, r, QString::fromUtf8(rows[i][2]));
    }
    return g;
}

// The 42 is what every report prints as its instrument total, whatever the grid holds.
const Statistics::Heading Head{QStringLiteral("ООО Теплосеть"), QStringLiteral("Лаборатория КИП"), 42};

// One expected group line: the text, two tabs, then the count followed by "шт.".
QString line(const char *text, int n)
{
    return QString::fromUtf8(text) + QStringLiteral("\t\t%1 шт.").arg(n);
}

} // namespace

TEST(Statistics, GroupsIgnoreLetterCaseAndSkipEmptyCells)
{
    // Sorted by bytes: "Манометр" < "Термометр" < "манометр"; the two forms make one group,
    // standing where its first row stands and showing its last row's text.
    auto g = baseList({{"манометр", "", ""}, {"Термометр", "", ""}, {"Манометр", "", ""}, {"", "", ""},
                       {"манометр", "", ""}, {"Вакуумметр", "", ""}});
    // Worked through: after sorting, row 1 is the empty cell, then Вакуумметр, Манометр,
    // Термометр, манометр, манометр. Rows 3, 5 and 6 make one group of 3, listed in Манометр's
    // place but with the text of row 6.
    const Statistics::Count c = Statistics::countColumn(*g, ColName);
    EXPECT_EQ(c.lines, QStringList({line("Вакуумметр", 1), line("манометр", 3), line("Термометр", 1)}));
    // The empty cell forms no group, so three distinct values out of six rows.
    EXPECT_EQ(c.distinct, 3);
    // The list stays sorted by the column.
    EXPECT_EQ(g->Cells(ColName, 1), QString()); // the empty cell sorts first
    EXPECT_EQ(g->Cells(ColName, 3), QStringLiteral("Манометр"));
    EXPECT_EQ(g->Cells(ColName, 6), QStringLiteral("манометр"));
}

TEST(Statistics, ExtendedAnalysisOfTheWholeBase)
{
    // Two Манометр rows with different types and the same characteristic, so names and
    // characteristics each have 2 groups and types 3.
    auto g = baseList({{"Манометр", "ДМ-100", "0-10"}, {"Термометр", "ТТ", "0-100"}, {"Манометр", "МП-4", "0-10"}});
    int reloads = 0;
    // The callback is counted to see how often the analysis asks for the grid to be reloaded
    // between its sections.
    const QStringList lines = Statistics::extendedAnalysis(*g, Head, [&] { ++reloads; });
    EXPECT_EQ(reloads, 2);
    // Rulers: 60 '=' between sections, 119 '-' after each group list; each section title is
    // underlined with 26 or 47 '-'.
    const QString eq(60, QLatin1Char('=')), dash119(119, QLatin1Char('-'));
    // Each section is title, underline, groups, dash ruler, total, '=' ruler; the last line uses
    // the heading's 42, not the three rows.
    EXPECT_EQ(lines, QStringList({
                         QStringLiteral("Организация: ООО Теплосеть"),
                         QStringLiteral("Лаборатория: Лаборатория КИП"),
                         QStringLiteral("СВОДНАЯ СТАТИСТИКА БАЗЫ:"),
                         eq,
                         QStringLiteral("НАИМЕНОВАНИЯ:"),
                         QString(26, QLatin1Char('-')),
                         line("Манометр", 2),
                         line("Термометр", 1),
                         dash119,
                         QStringLiteral("Всего Наименований: 2"),
                         eq,
                         QStringLiteral("ТИПЫ и МАРКИ:"),
                         QString(26, QLatin1Char('-')),
                         line("ДМ-100", 1),
                         line("МП-4", 1),
                         line("ТТ", 1),
                         dash119,
                         QStringLiteral("Всего Типов и Марок: 3"),
                         eq,
                         QStringLiteral("ТЕХНИЧЕСКИЕ ХАРАКТЕРИСТИКИ:"),
                         QString(47, QLatin1Char('-')),
                         line("0-10", 2),
                         line("0-100", 1),
                         dash119,
                         QStringLiteral("Всего Технических характеристик: 2"),
                         eq,
                         QStringLiteral("Всего Средств Измерений: 42"),
                     }));
}

TEST(Statistics, EmptyBaseShowsHeadingsAndZeroTotals)
{
    // With no instruments the grid holds only the header row and the empty last row.
    auto g = baseList({});
    // An empty callback must be accepted when there is nothing to reload.
    const QStringList lines = Statistics::extendedAnalysis(*g, Head, {});
    // 20 lines: organisation, laboratory, title and '=' ruler; five lines per section (title,
    // underline, dash ruler, total, '=' ruler) with no group lines; and the instrument total.
    EXPECT_EQ(lines.size(), 4 + 3 * 5 + 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Всего Наименований: 0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Всего Типов и Марок: 0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Всего Технических характеристик: 0")));
    // The underline is followed directly by the dash ruler: an empty section lists no groups.
    EXPECT_EQ(lines.mid(4, 3), QStringList({QStringLiteral("НАИМЕНОВАНИЯ:"), QString(26, QLatin1Char('-')), QString(119, QLatin1Char('-'))}));
}

TEST(Statistics, SingleStatisticsOfTheFilteredList)
{
    // The two names differ only in letter case; both rows share the type and differ in
    // characteristic.
    auto g = baseList({{"Манометр", "ДМ-100", "0-10 кгс/см2"}, {"манометр", "ДМ-100", "0-16 кгс/см2"}});
    const QString stars54(54, QLatin1Char('*')), stars53(53, QLatin1Char('*'));
    const struct
    {
        Statistics::Kind kind;
        QStringList heading;
        QStringList groups;
        QString total;
    } cases[] = {
        {Statistics::Kind::Names,
         {QStringLiteral("Статистика базы по НАИМЕНОВАНИЯМ Средств Измерений:")},
         {line("манометр", 2)},
         QStringLiteral("Наименований: 1")},
        {Statistics::Kind::Types,
         {QStringLiteral("Статистика базы по ТИПУ и МАРКЕ Средств Измерений:")},
         {line("ДМ-100", 2)},
         QStringLiteral("Типов и Марок: 1")},
        {Statistics::Kind::TechAttr,
         {QStringLiteral("Статистика базы по"), QStringLiteral(" ТЕХНИЧЕСКИМ ХАРАКТЕРИСТИКАМ СИ:")},
         {line("0-10 кгс/см2", 1), line("0-16 кгс/см2", 1)},
         QStringLiteral("Разновидностей ТЕХНИЧЕСКИХ ХАРАКТЕРИСТИК: 2")},
    };
    for (const auto &c : cases) {
        // The filter is printed upper-cased under the heading; the name groups merge both letter
        // cases and show the last row's text.
        const QStringList lines = Statistics::singleStatistic(*g, c.kind, Head, QStringLiteral("манометр"));
        QStringList expected = {QStringLiteral("Организация: ООО Теплосеть"), QStringLiteral("Лаборатория: Лаборатория КИП")};
        // The characteristics heading spans two lines; groups sit between a 54-star and a 53-star
        // ruler.
        expected << c.heading << QStringLiteral("МАНОМЕТР") << stars54 << c.groups << stars53 << c.total
                 << QStringLiteral("Средств Измерений: 42"); // the whole base, not the filtered rows
        // The kind is printed as a number to show which case failed.
        EXPECT_EQ(lines, expected) << int(c.kind);
    }
}
