#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>

// Dates as the register writes them: "dd.mm.yyyy".
namespace Dates {

std::optional<QDate> parse(QStringView text);
// Same on the raw Windows-1251 bytes of a cell (the counting path).
std::optional<QDate> parse(QByteArrayView bytes);
QString format(const QDate &date);            // dd.mm.yyyy
QString formatStamp(const QDateTime &moment); // dd.mm.yyyy hh:mm:ss
// Months added with the day clamped to the month's end (31.08 + 6 months -> 29.02 in a leap year).
QDate addMonths(const QDate &date, int months);

} // namespace Dates
