/*
 * Removes the grid's current instrument row for good. It first checks read-only mode, an unread
 * table, the row's range, the user's answer and the administrator check. It then deletes the row
 * and renumbers the list in memory, and commits the table, both number registries and the journal
 * record in one FileTransaction. A snapshot taken before the deletion puts the grid back whenever
 * a registry cannot be rewritten or the transaction does not stand.
 */
#include "InstrumentRemoval.h"

#include "AdminCheck.h"
#include "FileTransaction.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "ListRows.h"
#include "NumberRegistry.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"


InstrumentRemoval::InstrumentRemoval(const Session &session)
    : m_session(session)
{
}

QString InstrumentRemoval::question(Command command)
{
    // The write-off question has never had the point after its first line.
    return (command == Command::Delete ? QStringLiteral("Прибор будет удалён безвозвратно.")
                                       : QStringLiteral("Прибор будет удалён безвозвратно"))
        + QStringLiteral("\r\nУдалить выделенный прибор?");
}

bool InstrumentRemoval::run(Command command, StringGrid &grid, const QString &tableFile) const
{
    if (m_session.readOnly())
        return false;
    Prompts &prompts = m_session.prompts();
    if (Error e = TableFile::refuseUnread(grid)) {
        prompts.showError(*e);
        return false;
    }
    const int r = grid.Row();
    // Row 0 is never removed, nor the empty last row. For example, with RowCount 5 only rows 1 to
    // 3 qualify.
    if (r < 1 || r >= grid.RowCount() - 1)
        return false; // the empty last row holds no instrument
    if (prompts.ask(QStringLiteral("Удаление прибора!"), question(command), Prompts::Yes | Prompts::No,
                    Prompts::Icon::Question)
        != Prompts::Yes)
        return false;
    if (!AdminCheck::passes(m_session))
        return false;

    // The cells are copied before the deletion because the registries and the journal record still
    // need the removed instrument's numbers and texts.
    const QStringList cells = grid.rowCells(r);
    const ListRows::Snapshot before(grid);
    TableFile::DeleteGridRow(grid, r);
    ListRows::renumber(grid);

    // The table, the registries and the journal record change together: a crash in between must
    // not leave numbers registered for an instrument that is gone, nor a removal unrecorded, and a
    // file that cannot be written keeps all.
    QList<FileTransaction::Change> changes{{tableFile, TableFile::encode(grid)}};
    for (const QString &name : {NumberRegistry::factoryFile(), NumberRegistry::inventoryFile()}) {
        const QString file = m_session.DBFDir + name;
        // The factory registry frees the number in ColFaqN and the inventory registry the one in
        // ColInvN; an empty number has nothing to free.
        const QString number = cells.value(name == NumberRegistry::factoryFile() ? ColFaqN : ColInvN);
        if (number.isEmpty())
            continue;
        const NumberRegistry::Rewrite registry =
            NumberRegistry::rewritten(file, number, QString(), NumberRegistry::EmptyLines::Keep);
        // A registry that cannot be rewritten stops the removal before any file is written, so
        // only the grid needs restoring.
        if (registry.failure) {
            before.restore(grid);
            prompts.showError(QStringLiteral("Прибор не удалён.\r\n") + *registry.failure);
            return false;
        }
        if (registry.change)
            changes.append(*registry.change);
    }
    const Journal journal(m_session);
    if (auto record = journal.cellsChange(command == Command::Delete ? QStringLiteral("Удалён") : QStringLiteral("Списан"),
                                          cells.mid(1)))
        changes.append(*record);
    const FileTransaction::Outcome out = FileTransaction::commit(m_session.DBFDir, changes);
    if (!out.stands) {
        before.restore(grid);
        prompts.showError(QStringLiteral("Прибор не удалён.\r\n") + out.error.value_or(QString()));
        return false;
    }
    // The change stands but is unfinished; the message tells what the next start completes, and
    // the removal still counts as done.
    if (out.error)
        prompts.showError(*out.error);
    journal.reportLost(out.appendError);
    return true;
}
