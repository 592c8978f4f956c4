#pragma once

#include "Error.h"

#include <QString>

class StringGrid;
struct Session;

// The steps of ending a run, each on its own so that the window's close and destruction can run
// them in their order. The busy lock's release is BusyLock::releaseAtShutDown.
namespace ShutDown {

// ProgDir + "TEMP" with all its contents, when present.
void removeTempFolder(const Session &session);

// Refreshes CurrentIP and appends the log-out record to the journal (nothing without a base); a
// record that cannot be written is reported by the journal.
Error writeLogOut(Session &session);

// Writes the open object's parameter names to DBFDir + object + "C.dat" when they were changed
// since they were loaded or last saved. Nothing is written while no object is open
// (objectCaption is "ОБЪЕКТЫ"), in read-only mode, after a restore replaced the base's folders
// (the names are the old folder's), or when the object has no parameter file.
Error saveParameterColumn(const Session &session, const StringGrid &column, const QString &objectCaption, bool changed);

// The read-only flag beside the program.
void removeReadOnlyFlag(const Session &session);

} // namespace ShutDown
