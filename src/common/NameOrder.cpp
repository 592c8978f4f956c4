/*
 * Orders names with a Russian-locale, case-insensitive collator built once on first use. When the
 * collator calls two different names equal, QString's code-unit comparison decides, so sorting
 * gives one fixed order.
 */
#include "NameOrder.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace NameOrder {
namespace {

const QCollator &collator()
{
    static const QCollator c = [] {
        QCollator made{QLocale(QLocale::Russian, QLocale::Russia)};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return c;
}

} // namespace

bool less(const QString &a, const QString &b)
{
    const int c = collator().compare(a, b);
    return c != 0 ? c < 0 : a < b;
}

QStringList sorted(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), less);
    return names;
}

} // namespace NameOrder
