#pragma once

#include "Error.h"

#include <QString>
#include <QStringList>

// Windows-1251 text files of one entry a line, CR LF line ends.
namespace TextLines {

// All lines of a file; a missing or unreadable file reads as no lines. Lines may end with CR LF,
// LF or CR alone.
QStringList read(const QString &path);
// Line `index` (0-based) or empty when the file is shorter or missing.
QString line(const QStringList &lines, int index);
QString readLine(const QString &path, int index);
// Every line followed by CR LF, written through SaveFile.
Error write(const QString &path, const QStringList &lines);
// Appends one line + CR LF; creates the file unless mustExist.
Error appendLine(const QString &path, const QString &text, bool mustExist = false);

QByteArray encodeLines(const QStringList &lines);

} // namespace TextLines
