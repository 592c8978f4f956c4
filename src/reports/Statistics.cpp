/*
 * Builds the text of the base statistics. countColumn sorts the grid by one column, then groups
 * the data rows by the cell's upper-cased text. A hash maps each key to its index in a vector, so
 * groups keep the order of their first rows. extendedAnalysis runs countColumn over three columns,
 * reloading before the first and second sections. singleStatistic runs it over one column of the
 * grid as it stands. Both frame the groups with the heading, rulers and totals.
 */
#include "Statistics.h"

#include "InstrumentRow.h"
#include "Sorting.h"
#include "StringGrid.h"

#include <QHash>

#include <vector>

namespace Statistics {
namespace {

QString repeated(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

QString groupLine(const QString &text, int count)
{
    return text + QStringLiteral("\t\t") + QString::number(count) + QStringLiteral(" шт.");
}

} // namespace

Count countColumn(StringGrid &grid, int col)
{
    Sorting::SortBaseGridByText(grid, col);
    struct Group
    {
        QString shown;
        int count = 0;
    };
    std::vector<Group> groups;
    QHash<QString, size_t> byKey;
    // Rows 1 .. RowCount-2: row 0 is the header and the last row is not counted; with 3 rows only
    // row 1 is read.
    for (int r = 1; r <= grid.RowCount() - 2; ++r) {
        const QString text = grid.Cells(col, r);
        if (text.isEmpty())
            continue;
        // "Abc" and "ABC" share one key; shown is overwritten on each row, so the group shows the
        // spelling of its last row.
        const QString key = text.toUpper();
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            // A new key gets the index of the group pushed next, which keeps byKey and groups in
            // step.
            it = byKey.insert(key, groups.size());
            groups.push_back({});
        }
        Group &g = groups[*it];
        g.shown = text;
        ++g.count;
    }
    Count out;
    for (const Group &g : groups)
        out.lines.append(groupLine(g.shown, g.count));
    out.distinct = int(groups.size());
    return out;
}

QStringList extendedAnalysis(StringGrid &grid, const Heading &heading, const std::function<void()> &reload)
{
    struct Section
    {
        QString title;
        int dashes;
        int col;
        QString total;
    };
    const Section sections[] = {
        {QStringLiteral("НАИМЕНОВАНИЯ:"), 26, ColName, QStringLiteral("Всего Наименований: ")},
        {QStringLiteral("ТИПЫ и МАРКИ:"), 26, ColModel, QStringLiteral("Всего Типов и Марок: ")},
        {QStringLiteral("ТЕХНИЧЕСКИЕ ХАРАКТЕРИСТИКИ:"), 47, ColTechAttr, QStringLiteral("Всего Технических характеристик: ")},
    };
    QStringList lines;
    // An empty function skips every reload, and the sections then count the grid as it stands.
    if (reload)
        reload();
    lines << QStringLiteral("Организация: ") + heading.orgName << QStringLiteral("Лаборатория: ") + heading.labName
          << QStringLiteral("Сводная статистика базы:").toUpper() << repeated('=', 60);
    for (int i = 0; i < 3; ++i) {
        const Section &s = sections[i];
        // The second section starts from the whole base again; the third sorts that list anew.
        if (i == 1 && reload)
            reload();
        lines << s.title << repeated('-', s.dashes);
        // Sorting happens inside countColumn, so each section leaves the grid sorted by its own
        // column.
        const Count c = countColumn(grid, s.col);
        lines << c.lines << repeated('-', 119) << s.total + QString::number(c.distinct) << repeated('=', 60);
    }
    lines << QStringLiteral("Всего Средств Измерений: ") + QString::number(heading.instrumentsInBase);
    return lines;
}

int columnOf(Kind kind)
{
    // TechAttr breaks out of the switch so that every path returns; any other value also ends at
    // ColTechAttr.
    switch (kind) {
    case Kind::Names:
        return ColName;
    case Kind::Types:
        return ColModel;
    case Kind::TechAttr:
        break;
    }
    return ColTechAttr;
}

QStringList singleStatistic(StringGrid &grid, Kind kind, const Heading &heading, const QString &filterText)
{
    QStringList lines;
    lines << QStringLiteral("Организация: ") + heading.orgName << QStringLiteral("Лаборатория: ") + heading.labName;
    QString total;
    switch (kind) {
    case Kind::Names:
        lines << QStringLiteral("Статистика базы по НАИМЕНОВАНИЯМ Средств Измерений:");
        total = QStringLiteral("Наименований: ");
        break;
    case Kind::Types:
        lines << QStringLiteral("Статистика базы по ТИПУ и МАРКЕ Средств Измерений:");
        total = QStringLiteral("Типов и Марок: ");
        break;
    case Kind::TechAttr:
        // This title takes two lines of the result.
        lines << QStringLiteral("Статистика базы по") << QStringLiteral(" ТЕХНИЧЕСКИМ ХАРАКТЕРИСТИКАМ СИ:");
        total = QStringLiteral("Разновидностей ТЕХНИЧЕСКИХ ХАРАКТЕРИСТИК: ");
        break;
    }
    lines << filterText.toUpper() << repeated('*', 54);
    // Empty cells are not counted, so distinct can be less than the rows shown in the grid.
    const Count c = countColumn(grid, columnOf(kind));
    lines << c.lines << repeated('*', 53) << total + QString::number(c.distinct)
          << QStringLiteral("Средств Измерений: ") + QString::number(heading.instrumentsInBase);
    return lines;
}

} // namespace Statistics
