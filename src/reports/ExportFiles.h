#pragma once

#include "Error.h"

#include <QString>

struct Session;

// Where exported documents go and under which names.
namespace ExportFiles {

// A table's name as a file name: refused (with the reason) when it holds a separator, a
// character a file name may not hold, or is "." or "..".
Error checkTableFileName(const QString &name);

// A name for a document kept only for showing: characters a file name may not hold become
// "_", so any caption or instrument name gives a usable name.
QString safeStem(const QString &text);

// The folder dialog of the table exports: the chosen folder, or empty when the user cancelled
// or chose the root of a drive (then the message has been shown).
QString chooseFolder(const Session &session, const QString &prompt);
bool isDriveRoot(const Session &session, const QString &folder);

// Saves a finished document in the user's folder of unsaved documents under a fresh name made
// from stem and opens it, as the office programs show a document that was never saved. A failed
// save is reported and gives false; a document that nothing opens is reported when the desktop
// answers (the document stays written).
bool showUnsaved(const Session &session, const QByteArray &document, const QString &stem, const QString &extension);

// Saves a document at path (atomically) and opens it; a failed save is reported, false then.
bool saveAndOpen(const Session &session, const QByteArray &document, const QString &path);

} // namespace ExportFiles
