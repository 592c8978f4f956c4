/*
 * Classifies verification end dates against today and a warning period, counts a table's rows by
 * class and picks an end-date cell's paint. Counting reads each row through a 64-bit digest, which
 * is cached in the row's memo for a grid and parsed anew for plain lines. Classes are always
 * computed afresh from the digest and today.
 */
#include "VerificationState.h"

#include "Dates.h"
#include "InstrumentRow.h"
#include "StringGrid.h"

namespace VerificationState {

// ahead is the number of days from today to the end date, negative once it has passed. With
// warnDays 30, an end 20 days ahead is only expiring, 40 ahead is only good, and today itself
// (ahead 0) is only finished.
Classes classify(const QDate &end, const QDate &today, int warnDays)
{
    const qint64 ahead = today.daysTo(end);
    Classes c;
    c.good = ahead > 31;
    c.expiring = ahead > 0 && ahead <= warnDays;
    c.finished = ahead <= 0;
    return c;
}

namespace {

// Row digest kept in the grid's memo: what counting needs of a row, parsed once per change.
// The state itself is computed afresh from it at every count.
constexpr quint64 kKnown = 1ull << 40;
constexpr quint64 kModelFilled = 1ull << 41;
constexpr quint64 kEndEmpty = 1ull << 42;
constexpr quint64 kEndInvalid = 1ull << 43;
constexpr quint64 kDayMask = (1ull << 40) - 1;

quint64 digestOfLine(QByteArrayView line)
{
    quint64 memo = kKnown;
    if (!cellOfLine(line, ColModel).isEmpty())
        memo |= kModelFilled;
    const QByteArrayView end = cellOfLine(line, ColD2);
    if (end.isEmpty()) {
        memo |= kEndEmpty;
    } else if (const auto d = Dates::parse(end)) {
        memo |= quint64(d->toJulianDay()) & kDayMask;
    } else {
        memo |= kEndInvalid;
    }
    return memo;
}

// A memo without kKnown has not been digested yet, so the row is parsed once and the result is
// stored in the memo. Later counts reuse it for as long as it is kept.
quint64 digest(const StringGrid &grid, int r)
{
    quint64 memo = grid.memo(r);
    if (!(memo & kKnown)) {
        memo = digestOfLine(grid.rawLine(r));
        grid.setMemo(r, memo);
    }
    return memo;
}

// The count over rows 1 .. last (row 0 is the header), each row's digest from `digestOf`.
template <typename DigestOf>
Counts countRows(int last, DigestOf digestOf, const QDate &today, int warnDays)
{
    Counts n;
    const qint64 t = today.toJulianDay();
    for (int r = 1; r <= last; ++r) {
        const quint64 memo = digestOf(r);
        // A row without an end date counts as without only when its model cell is filled, and
        // never when it is the last row counted.
        if (memo & kEndEmpty) {
            if (r != last && (memo & kModelFilled))
                ++n.without;
            continue;
        }
        if (memo & kEndInvalid)
            continue;
        // This is the same test as classify, done on day numbers. For example, ahead 30 with
        // warnDays 30 is expiring but not good.
        const qint64 ahead = qint64(memo & kDayMask) - t;
        n.good += ahead > 31;
        n.expiring += ahead > 0 && ahead <= warnDays;
        n.finished += ahead <= 0;
    }
    return n;
}

} // namespace

Counts CountVerificationStates(const StringGrid &grid, const QDate &today, int warnDays)
{
    return countRows(grid.RowCount() - 1, [&](int r) { return digest(grid, r); }, today, warnDays);
}

Counts CountVerificationStates(const std::vector<QByteArrayView> &lines, const QDate &today, int warnDays)
{
    return countRows(int(lines.size()) - 1, [&](int r) { return digestOfLine(lines[size_t(r)]); }, today, warnDays);
}

Paint endDatePaint(QByteArrayView endDate, bool instrumentFilled, const QDate &today, int warnDays)
{
    if (endDate.isEmpty())
        return instrumentFilled ? Paint::Grey : Paint::None;
    const auto d = Dates::parse(endDate);
    if (!d)
        return Paint::None;
    const Classes c = classify(*d, today, warnDays);
    // Expiring and finished exclude each other, since expiring needs a date still ahead. Good
    // dates and dates beyond the warning period stay unpainted.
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
