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

std::optional<QDate> parse(QByteArrayView bytes)
{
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
