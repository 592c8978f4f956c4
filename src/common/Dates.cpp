#include "Dates.h"

#include <QDateTime>
#include <QtEndian>

namespace Dates {
namespace {

template <typename Ch>
std::optional<QDate> parseChars(const Ch *p, qsizetype n)
{
    // Surrounding blanks are tolerated; day and month take one or two digits, the year four.
    while (n > 0 && *p == Ch(' ')) {
        ++p;
        --n;
    }
    while (n > 0 && p[n - 1] == Ch(' '))
        --n;
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto ch = p[i];
        if (ch >= Ch('0') && ch <= Ch('9')) {
            if (++digits[part] > 4)
                return std::nullopt;
            parts[part] = parts[part] * 10 + int(ch - Ch('0'));
        } else if (ch == Ch('.') && part < 2 && digits[part] > 0) {
            ++part;
        } else {
            return std::nullopt;
        }
    }
    if (part != 2 || digits[0] > 2 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    const QDate d(parts[2], parts[1], parts[0]);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

std::optional<QDate> parse(QStringView text)
{
    return parseChars(text.utf16(), text.size());
}

namespace {

// "dd.mm.yyyy" exactly, as the register writes its dates: the day number straight from the
// digits. Counting a tab switch parses every end date of the base, so the ten bytes are checked
// a word at a time: XOR with the pattern leaves 0 .. 9 in a digit's byte and 0 in a dot's.
std::optional<QDate> parseWritten(const char *p)
{
    const quint64 head = qFromLittleEndian<quint64>(p) ^ 0x30302E30302E3030ULL; // "dd.mm.yy"
    const quint16 tail = qFromLittleEndian<quint16>(p + 8) ^ 0x3030U;        // "yy"
    // A byte above 9 sets its top bit once 0x76 is added (or has it set already).
    const bool digits = (((head + 0x7676767676767676ULL) | head) & 0x8080808080808080ULL) == 0
        && ((quint16(tail + 0x7676U) | tail) & 0x8080U) == 0;
    if (!digits || (head & 0x0000FF0000FF0000ULL) != 0)
        return std::nullopt;
    auto at = [&](int i) { return int((head >> (8 * i)) & 0xFF); };
    const int day = at(0) * 10 + at(1), month = at(3) * 10 + at(4);
    const int year = ((at(6) * 10 + at(7)) * 10 + (tail & 0xFF)) * 10 + (tail >> 8);
    if (year == 0 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    static constexpr unsigned daysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const unsigned y = unsigned(year);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // 1721426 is 01.01.0001; whole years before this one, then whole months.
    const unsigned past = y - 1;
    const unsigned jd = 1721426 + 365 * past + past / 4 - past / 100 + past / 400 + daysBefore[month - 1]
        + (month > 2 && leap ? 1 : 0) + unsigned(day) - 1;
    return QDate::fromJulianDay(jd);
}

// Every other form, kept out of line: the written form is the one a whole-base scan meets.
Q_NEVER_INLINE std::optional<QDate> parseLoose(const char *p, qsizetype n)
{
    return parseChars(p, n);
}

} // namespace

std::optional<QDate> parse(QByteArrayView bytes)
{
    if (bytes.size() == 10) {
        if (auto d = parseWritten(bytes.data()))
            return d;
    }
    return parseLoose(bytes.data(), bytes.size());
}

QString format(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString formatStamp(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QDate addMonths(const QDate &date, int months)
{
    return date.addMonths(months);
}

} // namespace Dates
