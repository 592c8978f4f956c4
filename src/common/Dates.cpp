#include "Dates.h"

#include <QDateTime>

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

int digit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

// "dd.mm.yyyy" exactly, as the register writes its dates: the day number straight from the
// digits. Counting a tab switch parses every end date of the base.
std::optional<QDate> parseWritten(const char *p)
{
    const int d1 = digit(p[0]), d2 = digit(p[1]), m1 = digit(p[3]), m2 = digit(p[4]);
    const int y1 = digit(p[6]), y2 = digit(p[7]), y3 = digit(p[8]), y4 = digit(p[9]);
    if ((d1 | d2 | m1 | m2 | y1 | y2 | y3 | y4) < 0 || p[2] != '.' || p[5] != '.')
        return std::nullopt;
    const int day = d1 * 10 + d2, month = m1 * 10 + m2, year = ((y1 * 10 + y2) * 10 + y3) * 10 + y4;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year == 0 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    const qint64 a = (14 - month) / 12;
    const qint64 y = year + 4800 - a;
    const qint64 m = month + 12 * a - 3;
    return QDate::fromJulianDay(day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045);
}

} // namespace

std::optional<QDate> parse(QByteArrayView bytes)
{
    if (bytes.size() == 10) {
        if (auto d = parseWritten(bytes.data()))
            return d;
    }
    return parseChars(bytes.data(), bytes.size());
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
