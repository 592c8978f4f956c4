/*
 * Edits the cells of a table's current row and saves the whole table together with its journal
 * records in one Journal commit. served decides which rows may be edited. When a save fails, each
 * editor puts back the cells it changed.
 */
#include "RemarkEditor.h"

#include "Cp1251.h"
#include "Dates.h"
#include "FileTransaction.h"
#include "InstrumentRow.h"
#include "Journal.h"
#include "ListRows.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"

namespace {

bool served(const StringGrid &grid, int row, bool endsWithEmptyRow)
{
    // A current row inside the fixed rows or past the end is never edited.
    if (row < grid.FixedRows() || row >= grid.RowCount())
        return false;
    // With 5 rows and endsWithEmptyRow, row 4 is the blank last row and is refused.
    return !(endsWithEmptyRow && row == grid.RowCount() - 1);
}

} // namespace

RemarkEditor::RemarkEditor(const Session &session)
    : m_session(session)
{
}

std::optional<QString> RemarkEditor::clickedRemark(const StringGrid &grid, bool endsWithEmptyRow)
{
    if (!served(grid, grid.Row(), endsWithEmptyRow))
        return std::nullopt;
    return grid.Cells(ColRemark, grid.Row());
}

bool RemarkEditor::saveWithRecord(const StringGrid &grid, const QString &file,
                                  std::optional<FileTransaction::Change> record, const QString &notDone) const
{
    // The table and its journal records change in one step: a crash never leaves the new cell
    // without its records, nor the records without the cell.
    QList<FileTransaction::Change> changes{{file, TableFile::encode(grid)}};
    // When the journal gives no record, only the table is written.
    if (record)
        changes.append(*record);
    return Journal(m_session).commit(changes, notDone);
}

RemarkEditor::Outcome RemarkEditor::changeRemark(StringGrid *grid, bool endsWithEmptyRow, const QString &file,
                                                 const QString &remark)
{
    if (m_session.readOnly())
        return Outcome::NotServed;
    if (grid) {
        // Checked before asking, so the user is not asked about a table that will be refused.
        if (Error e = TableFile::refuseUnread(*grid)) {
            m_session.prompts().showError(*e);
            return Outcome::NotServed;
        }
    }
    // The box keeps a text the table cannot hold, for the user to correct.
    if (Error e = Cp1251::checkStorable(remark)) {
        m_session.prompts().showError(*e);
        return Outcome::NotServed;
    }
    const Prompts::Button answer = m_session.prompts().ask(
        QStringLiteral("Редактируем примечания к прибору"),
        QStringLiteral("Внимание!\r\nТекст в графе \"Примечания\" будет заменен на введённый.\r\n"
                       "Не заполненное поле ввода примечаний очистит графу.\r\n\r\n"
                       "\"Да\" - Так нужно. \"Нет\" - Отменить."),
        Prompts::Yes | Prompts::No, Prompts::Icon::Question);
    if (answer != Prompts::Yes)
        return Outcome::Declined;
    // With no table on the page, the answer alone decides the result: Done lets the caller empty
    // the box.
    if (!grid)
        return Outcome::Done;
    const int row = grid->Row();
    if (!served(*grid, row, endsWithEmptyRow))
        return Outcome::NotServed;
    // The records go with the saved table: a remark the file did not take is not journalled, and
    // the box keeps it for another try. Both records are one append.
    const QStringList entered = grid->rowCells(row).mid(1);
    const QString before = grid->Cells(ColRemark, row);
    grid->setCells(ColRemark, row, remark);
    const Journal journal(m_session);
    std::optional<FileTransaction::Change> records =
        journal.cellsChange(QStringLiteral("Новое примечание"), grid->rowCells(row).mid(1));
    if (records) {
        // Prepended, so the old row comes before the new one in a single append; it is added only
        // when the new-row record exists.
        if (const auto entering = journal.cellsChange(QStringLiteral("Вход в редактор"), entered))
            records->bytes.prepend(entering->bytes);
    }
    if (!saveWithRecord(*grid, file, records, QStringLiteral("Примечание не изменено.\r\n"))) {
        // The old remark goes back, so the grid matches the file that was left unwritten.
        grid->setCells(ColRemark, row, before);
        return Outcome::NotServed;
    }
    return Outcome::Done;
}

bool RemarkEditor::changeVerificationDate(StringGrid &grid, bool endsWithEmptyRow, const QDate &date, int interval,
                                          const QString &tabCaption, const QString &file)
{
    if (m_session.readOnly())
        return false;
    if (Error e = TableFile::refuseUnread(grid)) {
        m_session.prompts().showError(*e);
        return false;
    }
    const int row = grid.Row();
    const bool emptyLastRow = !served(grid, row, endsWithEmptyRow);
    // Taken before any cell changes, so a failed save can restore everything.
    const ListRows::Snapshot before(grid);
    if (!emptyLastRow && date.isValid()) {
        grid.setCells(ColD1, row, Dates::format(date));
        grid.setCells(ColInter, row, QString::number(interval));
        // For example, interval 12 puts the end twelve calendar months after the date.
        grid.setCells(ColD2, row, Dates::format(Dates::addMonths(date, interval)));
    }
    // A valid date with interval 0 is written first and then cleared, so all three cells end up
    // empty.
    if (interval == 0 || !date.isValid()) {
        for (int col : {ColInter, ColD1, ColD2})
            grid.setCells(col, row, QString());
    }
    if (emptyLastRow)
        return false;
    const auto record = Journal(m_session).descriptionChange(
        QStringLiteral("Нов. дата поверки"), grid, row,
        QStringLiteral("Редактирование даты поверки в \"") + tabCaption + QLatin1Char('"'));
    // The snapshot puts back the row as it stood, including any cells cleared above.
    if (!saveWithRecord(grid, file, record, QStringLiteral("Дата поверки не изменена.\r\n"))) {
        before.restore(grid);
        return false;
    }
    return true;
}
