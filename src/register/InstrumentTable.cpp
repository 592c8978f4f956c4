/*
 * Loads an instrument table and fits it to the commands: a file narrower than InstrumentColumns is
 * left unread and refused, and a list gets an empty last row.
 */
#include "InstrumentTable.h"

#include "InstrumentRow.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QDir>

namespace InstrumentTable {

Error load(const QString &fileName, StringGrid &grid, Shape shape)
{
    if (Error e = TableFile::LoadGridFromFile(fileName, grid))
        return e;
    if (grid.ColCount() < InstrumentColumns) {
        const int cols = grid.ColCount();
        TableFile::leaveUnread(grid, fileName);
        return QStringLiteral("%1: столбцов в файле %2 вместо %3, это не таблица приборов")
            .arg(QDir::toNativeSeparators(fileName))
            .arg(cols)
            .arg(int(InstrumentColumns));
    }
    if (shape == Shape::List) {
        const QByteArray &last = grid.rawLine(grid.RowCount() - 1);
        // A line made only of tabs, or an empty one, already serves as the empty row. For example,
        // 13 tabs in 13 bytes adds nothing.
        if (last.count('\t') != last.size())
            grid.setRowCount(grid.RowCount() + 1);
    }
    return std::nullopt;
}

} // namespace InstrumentTable
