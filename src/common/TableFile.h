#pragma once

#include "Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

class StringGrid;

// A grid on disk: Windows-1251, one line per row ended by CR LF, cells separated by one TAB,
// no quoting. Written with exactly ColCount cells a line; read into a grid as wide as its
// longest line.
namespace TableFile {

QByteArray encode(const StringGrid &grid);
// Writes the grid, replacing the file atomically. The error names the file. A grid left by a
// failed load is refused (refuseUnread).
Error SaveGridToFile(const QString &fileName, const StringGrid &grid);
// The refusal, naming the file, of every change to a grid that holds no table because its file
// could not be read; nothing when the grid holds a table.
Error refuseUnread(const StringGrid &grid);
// Replaces content and shape of the grid; FixedRows 1 afterwards. Lines may end with CR LF, LF
// or CR alone. A missing, unreadable or empty file, or a file of one line (no room for the
// header row), is an error; the grid is then 1 x 1 and remembers the file as unread.
Error LoadGridFromFile(const QString &fileName, StringGrid &grid);
// The grid as a failed load of the file leaves it: 1 x 1, the file remembered as unread.
void leaveUnread(StringGrid &grid, const QString &fileName);
// Parses bytes as LoadGridFromFile does (without the file).
Error loadGridFromBytes(const QByteArray &bytes, StringGrid &grid);
// The rows a load of the bytes would give (the header first), as views into the bytes, for
// reading a table without a grid; or the error the load would give.
Error tableLines(QByteArrayView bytes, std::vector<QByteArrayView> &lines);
// When the file exists: LoadGridFromFile, then header cell 13 := "Примечание". Otherwise the
// grid keeps what it held. True when the file was loaded. A file that exists but cannot be read
// is told apart from a missing one through `failure` (left empty when the file is missing).
bool LoadTableIfExists(const QString &fileName, StringGrid &grid, Error *failure = nullptr);
// Removes row `row`; the rows below move up.
void DeleteGridRow(StringGrid &grid, int row);

} // namespace TableFile
