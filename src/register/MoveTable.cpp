/*
 * Fixed routing tables and the texts a move leaves behind. partners gives, per target, the places
 * it takes rows from, and accepts tests that list. receivers gives, per source, the grids that
 * take a drop view; each of its lists names exactly the targets whose partners contain that
 * source. The two text builders only join the strings passed in with fixed words.
 */
#include "MoveTable.h"

namespace MoveTable {

const QList<Place> &partners(Place target)
{
    using enum Place;
    static const QList<Place> warehouse = {Verification, Repair, WriteOff, Object, Organisation};
    static const QList<Place> verification = {Warehouse, Repair, WriteOff, Object};
    static const QList<Place> repair = {Verification, Warehouse, WriteOff, Object};
    static const QList<Place> writeOff = {Verification, Repair, Warehouse, Object};
    static const QList<Place> object = {Warehouse, Verification};
    static const QList<Place> organisation = {Verification, Repair};
    switch (target) {
    case Warehouse: return warehouse;
    case Verification: return verification;
    case Repair: return repair;
    case WriteOff: return writeOff;
    case Object: return object;
    case Organisation: return organisation;
    }
    // Reached only by a value outside the six enumerators, which then gets the object's short
    // list.
    return object;
}

bool accepts(Place source, Place target)
{
    // Example: accepts(Repair, Object) is false, since the object takes rows only from the
    // warehouse and verification lists, while accepts(Repair, Warehouse) is true.
    return source != target && partners(target).contains(source);
}

const QList<Place> &receivers(Place source)
{
    using enum Place;
    static const QList<Place> warehouse = {Verification, Repair, WriteOff, Object};
    static const QList<Place> verification = {Warehouse, Repair, WriteOff, Object, Organisation};
    static const QList<Place> repair = {Warehouse, Verification, WriteOff, Organisation};
    static const QList<Place> writeOff = {Warehouse, Verification, Repair};
    static const QList<Place> object = {Warehouse, Verification, Repair, WriteOff};
    static const QList<Place> organisation = {Warehouse};
    switch (source) {
    case Warehouse: return warehouse;
    case Verification: return verification;
    case Repair: return repair;
    case WriteOff: return writeOff;
    case Object: return object;
    case Organisation: return organisation;
    }
    return organisation;
}

QString movedOutRemark(const QString &startDate, const QString &factoryNumber, Place target)
{
    // These texts are fixed and do not follow the tab captions; the verification list's keeps
    // its blank before the closing quote.
    QString list;
    switch (target) {
    case Place::Warehouse: list = QStringLiteral("Приборы КИП и А СКЛАД"); break;
    case Place::Verification: list = QStringLiteral("Приборы КИП и А в ПОВЕРКУ "); break;
    case Place::Repair: list = QStringLiteral("Приборы КИП и А в РЕМОНТ"); break;
    case Place::WriteOff: list = QStringLiteral("Приборы КИП и А на СПИСАНИЕ"); break;
    // An object or organisation target leaves list empty, so the remark ends in two quotes with
    // nothing between them.
    default: break;
    }
    // Example: factoryNumber "123" sent to Repair gives startDate followed by ` №123 Перемещён на
    // вкладку "Приборы КИП и А в РЕМОНТ"`.
    return startDate + QStringLiteral(" №") + factoryNumber + QStringLiteral(" Перемещён на вкладку \"") + list
        + QLatin1Char('"');
}

QString description(Place source, Place target, const QString &sourceCaption, const QString &targetCaption)
{
    const QString arrow = QStringLiteral(" --> ");
    auto quoted = [](const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); };
    // With captions A and B, Object to Verification gives Объект A --> B, Object to Warehouse
    // gives Объект "A" --> B, and Warehouse to Object gives A --> Объект "B". Source cases are
    // tested first, so an object or organisation source never takes a target-side prefix.
    if (source == Place::Object) {
        // The verification list's record names the object without quotes.
        const QString name = target == Place::Verification ? sourceCaption : quoted(sourceCaption);
        return QStringLiteral("Объект ") + name + arrow + targetCaption;
    }
    if (source == Place::Organisation)
        return QStringLiteral("Организация ") + quoted(sourceCaption) + arrow + targetCaption;
    if (target == Place::Object)
        return sourceCaption + arrow + QStringLiteral("Объект ") + quoted(targetCaption);
    if (target == Place::Organisation)
        return sourceCaption + arrow + QStringLiteral("Организация ") + quoted(targetCaption);
    return sourceCaption + arrow + targetCaption;
}

} // namespace MoveTable
