/*
 * Maps each place to its grid name and its tab captions, and lets a host judge from a tab's
 * caption whether a place is open and where its table file lies.
 */
#include "Places.h"

#include "Session.h"

QString gridName(Place p)
{
    switch (p) {
    case Place::Warehouse: return QStringLiteral("SG1");
    case Place::Verification: return QStringLiteral("SG2");
    case Place::Repair: return QStringLiteral("SG3");
    case Place::WriteOff: return QStringLiteral("SG4");
    case Place::Object: return QStringLiteral("SG5");
    case Place::Organisation: return QStringLiteral("SG8");
    }
    // Reached only for a value outside the enum; an empty name is never matched by placeOfGrid.
    return {};
}

std::optional<Place> placeOfGrid(const QString &name)
{
    for (Place p : AllPlaces) {
        if (gridName(p) == name)
            return p;
    }
    return std::nullopt;
}

QString noneOpenCaption(Place p)
{
    switch (p) {
    case Place::Object: return QStringLiteral("ОБЪЕКТЫ");
    case Place::Organisation: return QStringLiteral("ВНЕШНИЕ СВЯЗИ");
    default: return listCaption(p);
    }
}

QString listCaption(Place p)
{
    switch (p) {
    case Place::Warehouse: return QStringLiteral("Приборы КИП и А СКЛАД");
    case Place::Verification: return QStringLiteral("Приборы КИП и А в ПОВЕРКУ");
    case Place::Repair: return QStringLiteral("Приборы КИП и А в РЕМОНТ");
    case Place::WriteOff: return QStringLiteral("Приборы КИП и А на СПИСАНИЕ");
    default: return {};
    }
}

bool PlaceHost::isOpen(Place p) const
{
    if (isList(p))
        return true;
    // The object or organisation tab counts as closed with an empty caption or with its none-open
    // caption, such as "ОБЪЕКТЫ".
    const QString c = caption(p);
    return !c.isEmpty() && c != noneOpenCaption(p);
}

QString PlaceHost::tableFile(const Session &session, Place p) const
{
    // For example, DBFDir "DBF/" and caption "Pump" give "DBF/Pump.dat".
    return session.DBFDir + caption(p) + QStringLiteral(".dat");
}
