#pragma once

#include "FileTransaction.h"

#include <QDate>
#include <QString>

#include <optional>

class StringGrid;
struct Session;

// The two small editors of single cells of a placed instrument: the remark box of the status
// line, for a row of any list, object or organisation table, and the verification date editor
// "РЕДАКТОР ГП" for the rows of the open object and organisation, which the instrument editor
// does not reach. Each works on the table's current row and writes the table to its file.
class RemarkEditor
{
public:
    explicit RemarkEditor(const Session &session);

    // A click into a table: the remark of its current row, unless that row is the table's empty
    // last row (endsWithEmptyRow: lists and organisations; every row of an object is served).
    static std::optional<QString> clickedRemark(const StringGrid &grid, bool endsWithEmptyRow);

    enum class Outcome {
        Declined, // "Нет": the box is emptied and the instrument editor's interval set to 12
        NotServed, // the empty last row or a failed save: nothing changes, the box keeps its text
        Done,      // the remark replaced (or no table on the page): the box is emptied
    };
    // "Изменить примечание": asks, then replaces the remark of the current row with the box's
    // text, and writes the table together with the journal records of the row before ("Вход в
    // редактор") and after ("Новое примечание"): a crash leaves both or neither. A table that
    // cannot be saved gets its old remark back, nothing is journalled and the box keeps its text
    // (NotServed). grid is null on pages without an
    // instrument table. Read-only mode changes nothing (NotServed).
    Outcome changeRemark(StringGrid *grid, bool endsWithEmptyRow, const QString &file, const QString &remark);

    // "Редактировать дату ГП": with a date, the interval, the date and the end of verification
    // (the date plus the interval in calendar months); without a date or with interval 0, the
    // three cells emptied. The empty last row of an organisation table gets nothing; otherwise
    // the table is written together with the record "Нов. дата поверки" naming the tab. True
    // when the row was changed and saved, so the caller refits and recounts the table; a table
    // that cannot be saved gets its old row back and nothing is journalled.
    bool changeVerificationDate(StringGrid &grid, bool endsWithEmptyRow, const QDate &date, int interval,
                                const QString &tabCaption, const QString &file);

private:
    // Writes the table with the journal records in one transaction; when that does not stand,
    // nothing changed and the reason is shown after notDone.
    bool saveWithRecord(const StringGrid &grid, const QString &file, std::optional<FileTransaction::Change> record,
                        const QString &notDone) const;

    const Session &m_session;
};
