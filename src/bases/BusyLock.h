#pragma once

#include "Error.h"

#include <QString>

struct Session;

// "Busy.txt" in the base folder: one line naming the computer and the user that edit the base.
// Whoever finds another line there works read-only. The run that edits also holds the file
// (HeldLock) while it runs: a second start of the same user on the same computer finds its own
// line but the file held, and works read-only as well. A run that ended, a crash included, holds
// nothing, so the same user edits again at once.
namespace BusyLock {

// "С базой работает " + computer name + " " + user name.
QString ownLine(const Session &session);
// BaseDir + "Busy.txt", or empty while no base folder is selected.
QString path(const Session &session);
bool exists(const Session &session);
// Line 1 of the lock file; empty when it is missing or unreadable.
QString readLine(const Session &session);

// What start-up found and did about the lock.
enum class StartUp {
    NoBase,    // no base folder: nothing to lock
    Own,       // taken now, or left by an earlier run of this user
    Reader,    // reader mode: no lock taken
    Foreign,   // another user's line: the run is read-only, the flag holds that line
    OtherRun,  // the own line, held by another run of this user: this run alone is read-only
    NotTaken,  // the lock could not be written: the run is read-only, the fault was reported
};
// Reads the lock into BusyLine, takes it when it is free and reader mode is off, and makes the
// run read-only when it cannot hold the lock (another user's or another run's lock, a lock that
// cannot be written); for another user's lock the "banned.txt" flag names the holder. Shows the
// messages.
StartUp takeAtStartUp(Session &session);

// Deletes the lock only when it holds this user's own line and no other run of this user holds
// it; another user's lock is never touched.
// Used when leaving the base, switching reader mode on and at shut-down.
Error releaseIfOwn(const Session &session);

// The release at shut-down: only while the last known address is a network one (offline the
// lock stays for the next start of the same user), and only the user's own line. Reads the
// lock's line into BusyLine.
void releaseAtShutDown(Session &session);

} // namespace BusyLock
