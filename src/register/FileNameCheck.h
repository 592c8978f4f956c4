#pragma once

#include "Error.h"

#include <QString>
#include <QStringList>

// Names typed by the user that become file names in the data folder of a base (objects and
// organisations: name + ".dat", and name + "C.dat" for an object's parameter names). A name is
// refused, with a message that says why, when it cannot be a file name or when its files would
// land on another file of the base. File names are compared without regard to letter case, as
// the bases live on Windows-style and cloud drives where "Котёл" and "КОТЁЛ" are one file.
namespace FileNameCheck {

// \ / : * ? " < > | and control characters.
bool isForbiddenChar(QChar c);
// Whether name holds a character no file name may hold: the rule every name that becomes a file
// or folder name shares; each check adds its own rules and says it in its own words.
bool hasForbiddenChar(const QString &name);
// "." and "..": names of folders, never of a file of its own.
bool isDotName(const QString &name);
// The name's own form: no forbidden character, not "." or ".." (dots inside are fine), short
// enough for its files' names, only Windows-1251 letters.
Error checkForm(const QString &name);

// Full check for a new table name (an object or an organisation, created or renamed).
// takenNames are the objects and organisations of the base (the name being renamed included:
// its files are still in place while the copies are made). dbfDir is the data folder; files
// that already stand there under the new names block them as well.
Error checkTableName(const QString &name, const QStringList &takenNames, const QString &dbfDir);

// Table names that belong to the base itself and never to an object or organisation.
const QStringList &reservedTableNames();

} // namespace FileNameCheck
