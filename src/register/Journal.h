#pragma once

#include "Error.h"
#include "FileTransaction.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class StringGrid;
struct Session;

// The base's journal "History.dat": one line appended per event, never rewritten. Every writer
// of the program goes through this class. Without a selected base nothing is written, and a
// missing journal is never created by a record (start-up makes it from its template).
//
// A record that cannot be written is reported here, once per Journal object: a command makes
// one object for all its records, so the user hears of a lost record once, with the file and the
// reason, and the command itself stands. The returned errors are for the caller's own logic.
class Journal
{
public:
    explicit Journal(const Session &session);

    // LocDBFDir + "History.dat", or empty without a selected base.
    QString path() const;

    // "Вход " / "Выход " + computer name + " " + user name.
    QString logInWord() const;
    QString logOutWord() const;

    // Short record: stamp and word only.
    Error writeShort(const QString &word) const;
    // Complete record: the row's cells from column 1 to the last.
    Error writeRow(const QString &word, const StringGrid &grid, int row) const;
    Error writeCells(const QString &word, const QStringList &cellsFromCol1) const;
    // Description record: columns 1 .. 12 of the row, then the description in place of the remark.
    Error writeDescription(const QString &word, const StringGrid &grid, int row, const QString &description) const;
    // Object or organisation record: twelve empty fields, then the description.
    Error writeObject(const QString &word, const QString &description) const;

    // The same records as appends of a FileTransaction, for commands whose tables and record
    // must stand or fall together (a crash never leaves a move without its record, or a record
    // without its move); none without a selected base. A record the transaction could not
    // append goes to reportLost.
    std::optional<FileTransaction::Change> cellsChange(const QString &word, const QStringList &cellsFromCol1) const;
    std::optional<FileTransaction::Change> descriptionChange(const QString &word, const StringGrid &grid, int row,
                                                             const QString &description) const;
    Error reportLost(Error e) const { return reported(e); }
    // Whether this object has told the user of a lost record: the command then says no "done".
    bool lossReported() const { return m_reported; }

    // Writes a command's files and these records in one transaction and tells how it went: when
    // the change does not stand, `notDone` followed by the file and the reason; when it stands
    // unfinished, what the next start finishes; a record lost, as reportLost. The first two go to
    // `tell` when given (a command that gathers its messages), else to the error box. Answers
    // whether the change stands.
    bool commit(const QList<FileTransaction::Change> &changes, const QString &notDone,
                const std::function<void(const QString &)> &tell = {}) const;

    // Copies the journal template from ProgDir + "NulDBF/" when the base has no journal yet.
    Error createFromTemplateIfMissing() const;

    // One line as it goes into the file (without CR LF), for the given fields after the stamp.
    QString line(const QStringList &fieldsAfterStamp) const;

private:
    Error append(const QStringList &fieldsAfterStamp) const;
    std::optional<FileTransaction::Change> change(const QStringList &fieldsAfterStamp) const;
    static QStringList descriptionFields(const QString &word, const StringGrid &grid, int row, const QString &description);
    Error reported(Error e) const;

    const Session &m_session;
    mutable bool m_reported = false;
};
