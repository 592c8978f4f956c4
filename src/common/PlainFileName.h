#pragma once

#include <QChar>
#include <QString>

// Names that come from a stored file or from the user and become a file name in a folder of a
// base. A plain file name names one file directly in its folder and nothing else: no folder
// separator, no "." or "..", no character that a Windows-style share cannot hold in a name, no
// control character, not empty. A name read from a base that is not plain is never made a path.
namespace PlainFileName {

// \ / : * ? " < > | and control characters.
bool isForbiddenChar(QChar c);
bool hasForbiddenChar(const QString &name);
// "." and "..": names of folders, never of a file of its own.
bool isDotName(const QString &name);

bool isPlain(const QString &name);

// The name for a message: control characters shown as \xNN, so a name made to look like another
// on screen does not.
QString shown(const QString &name);

} // namespace PlainFileName
