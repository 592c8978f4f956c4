#pragma once

#include "Error.h"

#include <QString>

struct Session;

// Where exported documents go and under which names.
namespace ExportFiles {

// A table's name as a file name: refused (with the reason) when it holds a separator, a
// character a file name may not hold, or is "." or "..".
Error checkTableFileName(const QString &name);

// A document's name: characters a file name may not hold become
// "_", so any caption or instrument name gives a usable name.
QString safeStem(const QString &text);

// The folder dialog of the table exports, opened at the home folder: the chosen folder, or empty when the user cancelled
// or chose the root of a drive (then the message has been shown).
QString chooseFolder(const Session &session, const QString &prompt);
bool isDriveRoot(const Session &session, const QString &folder);

// Saves a finished document under a fresh name made from stem in the program's folder of the
// user's documents (never replacing a document there) and opens it. A failed save is reported
// and gives false; a document that nothing opens is reported with its place when the desktop
// answers (the document stays written).
bool showDocument(const Session &session, const QByteArray &document, const QString &stem, const QString &extension);

// Saves a document at path (atomically) and opens it; a failed save is reported, false then.
bool saveAndOpen(const Session &session, const QByteArray &document, const QString &path);

} // namespace ExportFiles
