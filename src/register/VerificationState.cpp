#include "VerificationState.h"

#include "Dates.h"
#include "InstrumentRow.h"
#include "StringGrid.h"

namespace VerificationState {

Classes classify(const QDate &end, const QDate &today, int warnDays)
{
    const qint64 ahead = today.daysTo(end);
    Classes c;
    c.good = ahead > 31;
    c.expiring = ahead > 0 && ahead <= warnDays;
    c.finished = ahead <= 0;
    return c;
}

Counts CountVerificationStates(const StringGrid &grid, const QDate &today, int warnDays)
{
    Counts n;
    const int last = grid.RowCount() - 1;
    for (int r = 1; r <= last; ++r) {
        const QByteArray &line = grid.rawLine(r);
        if (line.isEmpty())
            continue;
        const QByteArrayView end = cellOfLine(line, ColD2);
        if (end.isEmpty()) {
            if (r != last && !cellOfLine(line, ColModel).isEmpty())
                ++n.without;
            continue;
        }
        const auto d = Dates::parse(end);
        if (!d)
            continue;
        const Classes c = classify(*d, today, warnDays);
        n.good += c.good;
        n.expiring += c.expiring;
        n.finished += c.finished;
    }
    return n;
}

Paint endDatePaint(QByteArrayView endDate, bool instrumentFilled, const QDate &today, int warnDays)
{
    if (endDate.isEmpty())
        return instrumentFilled ? Paint::Grey : Paint::None;
    const auto d = Dates::parse(endDate);
    if (!d)
        return Paint::None;
    const Classes c = classify(*d, today, warnDays);
    if (c.expiring)
        return Paint::Yellow;
    if (c.finished)
        return Paint::Red;
    return Paint::None;
}

QColor paintColour(Paint p)
{
    switch (p) {
    case Paint::Grey:
        return QColor(128, 128, 128);
    case Paint::Yellow:
        return QColor(255, 255, 0);
    case Paint::Red:
        return QColor(255, 0, 0);
    case Paint::None:
        break;
    }
    return {};
}

} // namespace VerificationState
