#pragma once

#include "Error.h"

#include <QString>

class StringGrid;
struct Session;

// The steps of ending a run, each on its own so that the window's close and destruction can run
// them in their order.
namespace ShutDown {

// ProgDir + "TEMP" with all its contents, when present.
void removeTempFolder(const Session &session);

// Releases the busy lock of the base when it holds the user's own line. Only while the last
// known address is a network one: offline the lock stays for the next start of the same user.
// Another user's lock is never touched. Reads the lock's line into BusyLine.
void releaseBusyLock(Session &session);

// Refreshes CurrentIP and appends the log-out record to the journal (nothing without a base); a
// record that cannot be written is reported by the journal.
Error writeLogOut(Session &session);

// Writes the open object's parameter names to DBFDir + object + "C.dat". Nothing is written
// while no object is open (objectCaption is "ОБЪЕКТЫ"), in read-only mode, or when the object
// has no parameter file: the column then still shows another object's names.
Error saveParameterColumn(const Session &session, const StringGrid &column, const QString &objectCaption);

// The read-only flag beside the program.
void removeReadOnlyFlag(const Session &session);

} // namespace ShutDown
