#pragma once

#include "Places.h"

#include <QList>
#include <QString>

// Which place may send an instrument to which, and the texts a move leaves behind.
namespace MoveTable {

// The places a target takes rows from, in the order its drop treats them. A target never takes
// its own rows. The repair and write-off lists place nothing on an object: an instrument goes
// onto an object only from the warehouse or the verification list.
const QList<Place> &partners(Place target);
bool accepts(Place source, Place target);

// The grids that show their drop view while a row of the source is dragged, in order.
const QList<Place> &receivers(Place source);

// Remark left on an object position whose instrument went to a list: start date, factory
// number and the list it went to.
QString movedOutRemark(const QString &startDate, const QString &factoryNumber, Place target);

// Last field of the journal record of a move, from the captions of the two tabs (for the object
// and the organisation, the names of the open ones).
QString description(Place source, Place target, const QString &sourceCaption, const QString &targetCaption);

} // namespace MoveTable
