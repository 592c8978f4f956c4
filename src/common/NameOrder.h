#pragma once

#include <QStringList>

// The order of every list of names the user picks from (catalogues, objects, organisations):
// Russian alphabetical order as the locale has it ("Ёмкость" beside "Емкость", not after "Ящик"),
// letter case aside. Names that compare equal keep a fixed order by their characters.
namespace NameOrder {

bool less(const QString &a, const QString &b);
QStringList sorted(QStringList names);

} // namespace NameOrder
