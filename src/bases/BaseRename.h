#pragma once

#include "Error.h"

#include <QString>

struct Session;

// Renaming the current base. A running program keeps its base folder in use, so the rename is
// only ordered while it runs: "Renamer.txt" (old folder, new folder, old name, new name) and
// "LocalisTmp.txt" (the selection as it stands) go beside the program, and the next start
// renames the folder before it opens any base, once the ordering run has ended.
namespace BaseRename {

// Held by the ordering run until it has ended; the next start waits for it.
QString lockFile(const Session &session);

// The new name must be a usable folder name that no folder of the bases folder carries yet
// (an empty name or the current one are taken already).
Error checkNewName(const Session &session, const QString &newName);
// Writes "Renamer.txt" and "LocalisTmp.txt".
Error writeOrder(const Session &session, const QString &oldName, const QString &newName);
bool orderPending(const Session &session);
// Carries out a pending order: renames the base folder, points the selection and the base lists
// at the new name and removes the order. An order that cannot be carried out is dropped and
// reported; the base keeps its name. waitMs: how long to wait for the ordering run to end (the
// order then stays for a later start).
Error applyPendingOrder(const Session &session, int waitMs = 20000);

} // namespace BaseRename
