/*
 * Handles editing a single grid cell directly. press checks the session and the cell, opens the
 * grid's editor and records the cell's old text per grid in m_opened. end takes that record back
 * and refuses a factory or inventory number that is already registered. It then writes the table,
 * either alone or together with the registry change in one journal commit, and restores the old
 * text when the write fails. The parameter column follows a separate path: a flag is set by the
 * grid's dataChanged signal, and saveParameter writes the table only while that flag is set.
 * RegistryFiles supplies the two registries of the data folder.
 */
#include "InPlaceEdit.h"

#include "InstrumentRow.h"
#include "Journal.h"
#include "NumberRegistry.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

namespace {

// A read-only session of a selected base edits nothing in place.
bool editingRefused(const Session &s)
{
    // A read-only session with no base selected still lets cells be edited.
    return s.readOnly() && s.baseSelected();
}

} // namespace

InPlaceEdit::InPlaceEdit(const Session &session, UsedNumbers &numbers)
    : m_session(session)
    , m_numbers(numbers)
{
}

bool InPlaceEdit::editableCell(const StringGrid &grid, int col, int row)
{
    // Row 0 and the grid's last row are excluded. For example, with RowCount 5, only rows 1 to 3
    // qualify.
    if (row < 1 || row > grid.RowCount() - 2 || col >= grid.ColCount())
        return false;
    return (col >= ColName && col <= ColYear) || col == ColRemark;
}

bool InPlaceEdit::press(StringGrid &grid, bool middleButton, int col, int row)
{
    // Whole-row selection is restored first, so even a refused or ignored press leaves rows
    // selected.
    grid.setOption(StringGrid::goRowSelect, true);
    if (editingRefused(m_session)) {
        grid.setOption(StringGrid::goEditing, false);
        return false;
    }
    if (!middleButton)
        return false;
    if (Error e = TableFile::refuseUnread(grid)) {
        m_session.prompts().showError(*e);
        return false;
    }
    if (!editableCell(grid, col, row))
        return false;
    grid.setOption(StringGrid::goRowSelect, false);
    grid.setOption(StringGrid::goEditing, true);
    grid.setSelection(QRect(col, row, 1, 1));
    grid.setOptions(grid.options() | StringGrid::goEditing | StringGrid::goAlwaysShowEditor);
    // The cell's text before editing is kept per grid; a second press on the same grid replaces
    // the earlier record.
    m_opened[&grid] = Opened{col, row, grid.Cells(col, row)};
    return true;
}

bool InPlaceEdit::end(StringGrid &grid, const QString &file)
{
    if (!grid.hasOption(StringGrid::goEditing))
        return false;
    grid.setOption(StringGrid::goEditing, false);
    const auto it = m_opened.find(&grid);
    // With no record, the default Opened has col and row -1. The number check then sees a column
    // that is not a number column, and the restore branch below is skipped.
    const Opened opened = it != m_opened.end() ? it->second : Opened();
    if (it != m_opened.end())
        m_opened.erase(it);
    if (m_session.readOnly())
        return true;
    // When a taken number was put back, this returns false, so the plain save below writes the
    // table with the old text.
    const bool numberChanged = refuseTakenNumber(grid, opened);
    if (file.isEmpty())
        return true; // no table behind the grid: nothing saved, nothing registered
    if (!(numberChanged ? saveWithNumbers(grid, file, opened) : save(grid, file))) {
        // The grid keeps what its file holds; the registries were not touched.
        if (opened.row >= 0 && opened.row < grid.RowCount())
            grid.setCells(opened.col, opened.row, opened.before);
    }
    return true;
}

bool InPlaceEdit::refuseTakenNumber(StringGrid &grid, const Opened &opened)
{
    if ((opened.col != ColFaqN && opened.col != ColInvN) || opened.row >= grid.RowCount())
        return false;
    const QString now = grid.Cells(opened.col, opened.row);
    if (now == opened.before)
        return false;
    Prompts &prompts = m_session.prompts();
    // A text that isNumber rejects is not looked up, but it still counts as a change: the old
    // number is then released with nothing added.
    if (NumberRegistry::isNumber(now)) {
        const NumberRegistry::Lookup found = m_numbers.find(opened.col, now);
        if (found.failure) {
            // A number that cannot be checked is not taken: the cell gets its old text back.
            grid.setCells(opened.col, opened.row, opened.before);
            prompts.showError(QStringLiteral("Номер %1 не проверен.\r\n%2").arg(now, *found.failure));
            return false;
        }
        if (const auto &line = found.line) {
            grid.setCells(opened.col, opened.row, opened.before);
            prompts.beep();
            prompts.showMessage((opened.col == ColFaqN ? QStringLiteral("Прибор с заводским номером ")
                                                       : QStringLiteral("Прибор с инвентарным номером "))
                                + *line + QStringLiteral("\r\nуже имеется в базе"));
            return false;
        }
    }
    return true;
}

bool InPlaceEdit::saveWithNumbers(const StringGrid &grid, const QString &file, const Opened &opened)
{
    Prompts &prompts = m_session.prompts();
    const QString notDone = QStringLiteral("Номер не изменён.\r\n");
    const QString now = grid.Cells(opened.col, opened.row);
    const NumberRegistry::Rewrite registry =
        m_numbers.rewritten(opened.col, NumberRegistry::isNumber(opened.before) ? opened.before : QString(),
                            NumberRegistry::isNumber(now) ? now : QString());
    if (registry.failure) {
        prompts.showError(notDone + *registry.failure);
        return false;
    }
    // The table's new bytes and the registry rewrite are committed together, and a failure message
    // starts with notDone.
    QList<FileTransaction::Change> changes{{file, TableFile::encode(grid)}};
    if (registry.change)
        changes.append(*registry.change);
    return Journal(m_session).commit(changes, notDone);
}

bool InPlaceEdit::save(StringGrid &grid, const QString &file)
{
    if (file.isEmpty())
        return false;
    if (Error e = TableFile::SaveGridToFile(file, grid)) {
        m_session.prompts().showError(*e);
        return false;
    }
    return true;
}

void InPlaceEdit::watchParameterColumn(StringGrid &grid)
{
    grid.setOption(StringGrid::goEditing, true);
    // Any data change in the grid, including typing, marks the names as changed; a model reset
    // clears the mark.
    QObject::connect(&grid, &QAbstractItemModel::dataChanged, &m_watch, [this] { m_parameterChanged = true; });
    QObject::connect(&grid, &QAbstractItemModel::modelReset, &m_watch, [this] { m_parameterChanged = false; });
}

bool InPlaceEdit::pressParameter(StringGrid &grid, bool middleButton, int col, int row)
{
    if (editingRefused(m_session)) {
        grid.setOption(StringGrid::goEditing, false);
        return false;
    }
    if (!middleButton || col != 0 || row < 0 || row >= grid.RowCount())
        return false;
    grid.setOption(StringGrid::goEditing, true);
    grid.setSelection(QRect(col, row, 1, 1));
    grid.setOptions(grid.options() | StringGrid::goEditing | StringGrid::goAlwaysShowEditor);
    return true;
}

bool InPlaceEdit::endParameter(StringGrid &grid, const QString &file)
{
    if (!grid.hasOption(StringGrid::goEditing))
        return false;
    grid.setOption(StringGrid::goEditing, false);
    saveParameter(grid, file);
    return true;
}

void InPlaceEdit::leaveParameter(StringGrid &grid, const QString &file)
{
    if (m_session.readOnly()) {
        grid.setOption(StringGrid::goEditing, false);
        return;
    }
    saveParameter(grid, file);
    // Typing opens the editor again when the user comes back.
    grid.setOption(StringGrid::goEditing, true);
}

void InPlaceEdit::saveParameter(StringGrid &grid, const QString &file)
{
    // The mark stays set when the write fails, so a later leave or end tries again.
    if (m_parameterChanged && !m_session.readOnly() && !m_session.baseReplaced && save(grid, file))
        m_parameterChanged = false;
}

RegistryFiles::RegistryFiles(const Session &session)
    : m_session(session)
{
}

QString RegistryFiles::file(int col) const
{
    // Column ColFaqN maps to the factory registry; any other column maps to the inventory
    // registry.
    return m_session.DBFDir + (col == ColFaqN ? NumberRegistry::factoryFile() : NumberRegistry::inventoryFile());
}

NumberRegistry::Lookup RegistryFiles::find(int col, const QString &number) const
{
    return NumberRegistry::FindUsedNumber(file(col), number);
}

NumberRegistry::Rewrite RegistryFiles::rewritten(int col, const QString &removed, const QString &added) const
{
    // A correction drops empty lines as the instrument editor does.
    return NumberRegistry::rewritten(file(col), removed, added, NumberRegistry::EmptyLines::Drop);
}
