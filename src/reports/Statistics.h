#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class StringGrid;

// Statistics of the base over the whole-base list: how many instruments share each name, each
// type and make, and each technical characteristic. The text is typed into a new document.
namespace Statistics {

struct Count
{
    QStringList lines; // "text", two TABs, the count, " шт."
    int distinct = 0;
};

// Sorts the list's data rows by col, then counts them by the cell's text without regard to
// letter case. Groups stand in the order of their first rows; a group shows the text of its
// last row. Empty cells are passed over.
Count countColumn(StringGrid &grid, int col);

// Heading data of every statistic.
struct Heading
{
    QString orgName, labName;
    int instrumentsInBase = 0; // the status box's count of the whole base
};

// "Расширенный анализ": names, types and makes, technical characteristics of the whole base.
// reload lists the whole base again in the grid; it runs before the first section and again
// before the second.
QStringList extendedAnalysis(StringGrid &grid, const Heading &heading, const std::function<void()> &reload);

enum class Kind { Names, Types, TechAttr };
int columnOf(Kind kind);
// One statistic over the rows the show-only filter left in the grid; filterText is the text
// of that filter.
QStringList singleStatistic(StringGrid &grid, Kind kind, const Heading &heading, const QString &filterText);

} // namespace Statistics
