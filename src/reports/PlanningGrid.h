#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class StringGrid;

// The planning grid SG9, built from the labelled whole-base grid SG7: either the list of every
// instrument with its location (14 columns) or a verification schedule (27 columns: the row, a
// status in column 14 and the twelve months of the chosen year in 15 .. 26).
namespace PlanningGrid {

constexpr int ListColumns = 14;
constexpr int ScheduleColumns = 27;
constexpr int StatusCol = 14;
constexpr int FirstMonthCol = 15;

enum class Mode {
    List,                // "Вся база": instruments with a valid end date or with a type and no end date
    WithoutVerification, // "Без поверки": a type and no end date
    Overdue,             // "Просрочены": end date in a year before the current one
    Due,                 // "В поверку": end date in the chosen year, its month marked " xxx"
};

int columnsOf(Mode mode);

// The year box's text as a planning year: "31.12." + text must be a date.
bool validYearText(const QString &text);

// Replaces SG9 by the header and the rows of SG7 that the mode selects, then one empty last row.
// `header` is the schedule template's header row (27 titles, raw line); it is cut to the mode's
// columns. Returns the number of instrument rows.
int build(const StringGrid &source, StringGrid &target, Mode mode, const QByteArray &header, int chosenYear,
          const QDate &today);

// Replaces SG9 by its header and the empty last row only, with the mode's columns (what is left
// when the year cannot be read).
void clear(StringGrid &target, Mode mode, const QByteArray &header);

// "Всего: " + count.
QString totalText(int count);

} // namespace PlanningGrid
