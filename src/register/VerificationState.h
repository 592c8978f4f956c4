#pragma once

#include <QByteArrayView>
#include <QColor>
#include <QDate>

#include <optional>
#include <vector>

class StringGrid;

namespace VerificationState {

// Classes of an end date D against today T and the warning period W, each tested on its own:
// a date can be in two classes (W > 31) or in none (W < 31).
struct Classes
{
    bool good = false;     // D > T + 31 (a fixed 31, not W)
    bool expiring = false; // T < D <= T + W
    bool finished = false; // D <= T
};
Classes classify(const QDate &end, const QDate &today, int warnDays);

struct Counts
{
    int good = 0;
    int expiring = 0;
    int finished = 0;
    int without = 0;
    bool operator==(const Counts &) const = default;
};

// Rows 1 .. RowCount-1; the last row is left out only of `without`. An end date that is not a
// date counts nowhere.
Counts CountVerificationStates(const StringGrid &grid, const QDate &today, int warnDays);
// The same over a table's lines (line 0 the header) that were never loaded into a grid.
Counts CountVerificationStates(const std::vector<QByteArrayView> &lines, const QDate &today, int warnDays);

enum class Paint { None, Grey, Yellow, Red };
// Colour of an end-date cell. `instrumentFilled` is the row's instrument test of the painting
// (name in the lists, type in the whole-base view).
Paint endDatePaint(QByteArrayView endDate, bool instrumentFilled, const QDate &today, int warnDays);
QColor paintColour(Paint p); // clGray, clYellow, clRed

} // namespace VerificationState
