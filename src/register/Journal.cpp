/*
 * Builds the journal's tab-separated lines, each led by a stamp from the session clock. It writes
 * them either by a direct append or as an Append change for a FileTransaction. Every failure
 * passes through reported, which shows only the first one per object and still returns each error
 * to the caller. Without a selected base, path is empty and nothing is written or created.
 */
#include "Journal.h"

#include "Dates.h"
#include "FileOps.h"
#include "Prompts.h"
#include "Session.h"
#include "StringGrid.h"
#include "System.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>

Journal::Journal(const Session &session)
    : m_session(session)
{
}

QString Journal::path() const
{
    if (!m_session.baseSelected())
        return {};
    return m_session.LocDBFDir + QStringLiteral("History.dat");
}

QString Journal::logInWord() const
{
    return QStringLiteral("Вход ") + m_session.platform.identity->computerName() + QLatin1Char(' ')
        + m_session.platform.identity->userName();
}

QString Journal::logOutWord() const
{
    return QStringLiteral("Выход ") + m_session.platform.identity->computerName() + QLatin1Char(' ')
        + m_session.platform.identity->userName();
}

QString Journal::line(const QStringList &fieldsAfterStamp) const
{
    // The stamp comes first and is not cleaned; every later field goes through
    // StringGrid::cleanCellText before the fields are joined by tabs.
    QStringList fields{Dates::formatStamp(m_session.clock().now())};
    for (const QString &f : fieldsAfterStamp)
        fields.append(StringGrid::cleanCellText(f));
    return fields.join(QLatin1Char('\t'));
}

Error Journal::append(const QStringList &fieldsAfterStamp) const
{
    const QString file = path();
    if (file.isEmpty())
        return std::nullopt; // no base, no journal
    // mustExist is true, so a record never creates a missing journal; only
    // createFromTemplateIfMissing does.
    return reported(TextLines::appendLine(file, line(fieldsAfterStamp), /*mustExist=*/true));
}

std::optional<FileTransaction::Change> Journal::change(const QStringList &fieldsAfterStamp) const
{
    const QString file = path();
    if (file.isEmpty())
        return std::nullopt;
    // The change carries one encoded line of Kind::Append, so the transaction adds it to the
    // journal's end rather than replacing the file.
    return FileTransaction::Change{file, TextLines::encodeLines({line(fieldsAfterStamp)}),
                                   FileTransaction::Change::Kind::Append};
}

std::optional<FileTransaction::Change> Journal::cellsChange(const QString &word, const QStringList &cellsFromCol1) const
{
    return change(QStringList{word} + cellsFromCol1);
}

std::optional<FileTransaction::Change> Journal::descriptionChange(const QString &word, const StringGrid &grid, int row,
                                                                  const QString &description) const
{
    return change(descriptionFields(word, grid, row, description));
}

Error Journal::reported(Error e) const
{
    // m_reported is mutable so const writers can set it; after the first shown fault, later ones
    // are only returned.
    if (e && !m_reported) {
        m_reported = true;
        m_session.prompts().showError(QStringLiteral("Запись в журнал не сделана.\r\n") + *e);
    }
    return e;
}

bool Journal::commit(const QList<FileTransaction::Change> &changes, const QString &notDone,
                     const std::function<void(const QString &)> &tell) const
{
    // Both messages go to tell when one is given, else to the error box; a lost record always goes
    // through reported instead.
    const auto say = [&](const QString &text) {
        if (tell)
            tell(text);
        else
            m_session.prompts().showError(text);
    };
    const FileTransaction::Outcome out = FileTransaction::commit(m_session.DBFDir, changes);
    if (!out.stands) {
        // Nothing was written: notDone is followed directly by the transaction's reason, so
        // notDone should end with its own line break.
        say(notDone + out.error.value_or(QString()));
        return false;
    }
    // Standing but unfinished: the next start completes it, as the message says.
    if (out.error)
        say(*out.error);
    reported(out.appendError);
    return true;
}

Error Journal::writeShort(const QString &word) const
{
    return append({word});
}

Error Journal::writeRow(const QString &word, const StringGrid &grid, int row) const
{
    QStringList fields{word};
    // Fields run from column 1 to the grid's last column; column 0, the row number, is left out.
    for (int c = 1; c < grid.ColCount(); ++c)
        fields.append(grid.Cells(c, row));
    return append(fields);
}

Error Journal::writeCells(const QString &word, const QStringList &cellsFromCol1) const
{
    return append(QStringList{word} + cellsFromCol1);
}

QStringList Journal::descriptionFields(const QString &word, const StringGrid &grid, int row, const QString &description)
{
    QStringList fields{word};
    // Columns 1 to 12 cover the name through the second date, leaving out column 13, the remark,
    // which the description replaces.
    for (int c = 1; c <= 12; ++c)
        fields.append(grid.Cells(c, row));
    fields.append(description);
    return fields;
}

Error Journal::writeDescription(const QString &word, const StringGrid &grid, int row, const QString &description) const
{
    return append(descriptionFields(word, grid, row, description));
}

Error Journal::writeObject(const QString &word, const QString &description) const
{
    QStringList fields{word};
    // Twelve empty fields put the description at the same position as in a description record:
    // after the stamp, the word and twelve fields.
    for (int i = 0; i < 12; ++i)
        fields.append(QString());
    fields.append(description);
    return append(fields);
}

Error Journal::createFromTemplateIfMissing() const
{
    const QString file = path();
    // An existing journal is left as it is, and without a base there is nothing to create.
    if (file.isEmpty() || QFileInfo::exists(file))
        return std::nullopt;
    const QString mask = m_session.ProgDir + QStringLiteral("NulDBF/MaskHistory.dat");
    // A successful copy answers true here, so only a failed copy reaches the report, naming both
    // the journal and its template.
    if (FileOps::CopyFiles(mask, file))
        return std::nullopt;
    return reported(QStringLiteral("Не удалось создать файл %1 из %2")
                        .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(mask)));
}
