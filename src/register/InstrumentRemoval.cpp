#include "InstrumentRemoval.h"

#include "AdminCheck.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "ListRows.h"
#include "NumberRegistry.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

#include <QFileInfo>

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
    if (r < 1 || r >= grid.RowCount() - 1)
        return false; // the empty last row holds no instrument
    if (prompts.ask(QStringLiteral("Удаление прибора!"), question(command), Prompts::Yes | Prompts::No,
                    Prompts::Icon::Question)
        != Prompts::Yes)
        return false;
    if (!AdminCheck::passes(m_session))
        return false;

    const QStringList cells = grid.rowCells(r);
    const ListRows::Snapshot before(grid);
    TableFile::DeleteGridRow(grid, r);
    ListRows::renumber(grid);
    if (Error e = TableFile::SaveGridToFile(tableFile, grid)) {
        before.restore(grid);
        prompts.showError(QStringLiteral("Прибор не удалён: таблицу не удалось сохранить.\r\n") + *e);
        return false;
    }

    // The numbers are free once the table no longer holds the instrument.
    const std::pair<QString, int> registries[] = {{NumberRegistry::factoryFile(), ColFaqN},
                                                  {NumberRegistry::inventoryFile(), ColInvN}};
    for (const auto &[name, col] : registries) {
        const QString file = m_session.DBFDir + name;
        const QString number = cells.value(col);
        if (number.isEmpty() || !QFileInfo::exists(file))
            continue;
        if (Error e = NumberRegistry::RemoveUsedNumber(file, number, NumberRegistry::EmptyLines::Keep))
            prompts.showError(QStringLiteral("Номер %1 остался в реестре %2.\r\n%3").arg(number, name, *e));
    }
    Journal(m_session).writeCells(command == Command::Delete ? QStringLiteral("Удалён") : QStringLiteral("Списан"),
                                  cells.mid(1));
    return true;
}
