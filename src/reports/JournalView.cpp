/*
 * Reads, measures, restarts and filters the base's journal file History.dat for the reports tab.
 * load fills a grid from the file and counts the records whose time stamp is filled. overLimit
 * compares that count with the size setting, and limitMessage and badLimitMessage word the two
 * outcomes. clear rebuilds the file from the MaskHistory.dat template plus one new record. history
 * copies the heading and the matching records of an already loaded journal grid into a second
 * grid, and colourOf maps an event word to a background on its own.
 */
#include "JournalView.h"

#include "Cp1251.h"
#include "Journal.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "StringGrid.h"
#include "TableFile.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace JournalView {

Colour colourOf(const QString &eventWord)
{
    struct Entry {
        const char *word;
        Colour colour;
    };
    static const Entry entries[] = {
        {"Запуск", Colour::Grey},
        {"Добавлен", Colour::SkyBlue},
        {"Удалён", Colour::Red},
        {"Списан", Colour::Red},
        {"Вход в редактор", Colour::ToolTip},
        {"Вых. из редактора", Colour::ToolTip},
        {"Новое примечание", Colour::ToolTip},
        {"Объект", Colour::PaleGreen},
        {"Организация", Colour::Yellow},
    };
    for (const Entry &e : entries) {
        // The whole word must match exactly, so a word with extra spaces or a different letter
        // case gets Colour::Normal.
        if (eventWord == QString::fromUtf8(e.word))
            return e.colour;
    }
    return Colour::Normal;
}

QString historyPath(const Session &session)
{
    return session.DBFDir + QStringLiteral("History.dat");
}

std::optional<int> load(const QString &historyPath, StringGrid &grid)
{
    // Columns are cleared first, so a missing file leaves no old records in the grid.
    for (int c = 0; c < grid.ColCount(); ++c)
        grid.clearCol(c);
    if (!QFileInfo::exists(historyPath))
        return std::nullopt;
    TableFile::LoadGridFromFile(historyPath, grid);
    int records = 0;
    // Row 0 is the heading; a row counts only when its column-0 cell is filled, so blank lines in
    // the file are not records.
    for (int r = 1; r < grid.RowCount(); ++r) {
        if (!grid.cellEmpty(0, r))
            ++records;
    }
    // The added empty row is not part of the returned count.
    grid.setRowCount(grid.RowCount() + 1);
    return records;
}

std::optional<bool> overLimit(const QString &logSizeLimit, int records)
{
    bool ok = false;
    // For example, " 1000 " trims to 1000, so 1001 records give true and 1000 records give false;
    // "abc" gives nothing.
    const int limit = logSizeLimit.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return limit < records;
}

QString limitMessage(const QString &logSizeLimit)
{
    return QStringLiteral("Количество записей в логе достигло ") + logSizeLimit + QLatin1Char('\r')
        + QStringLiteral("Очистите лог");
}

QString badLimitMessage(const QString &logSizeLimit)
{
    return QStringLiteral("Размер лога в настройках (\"") + logSizeLimit
        + QStringLiteral("\") не является числом записей.\r\nВыберите размер лога в настройках программы.");
}

Error clear(const Session &session)
{
    // Both refusals come before the template is read, so nothing on disk is touched.
    if (!session.baseSelected())
        return QStringLiteral("База не выбрана: лог не очищен.");
    if (session.readOnly())
        return QStringLiteral("База открыта только для чтения: лог не очищен.");
    const QString mask = session.DBFDir + QStringLiteral("MaskHistory.dat");
    RegularFile::Contents file = RegularFile::read(mask);
    // A template that is absent without a failure of its own is reported with the not-found reason
    // ENOENT.
    if (!file.found)
        return file.failure.value_or(RegularFile::failure(mask, "прочитать", ENOENT)) + QStringLiteral("\r\nЛог не очищен.");
    QByteArray bytes = std::move(file.bytes);
    // The record starts a line of its own even after a template without a final line break.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += "\r\n";
    bytes += TextLines::encodeLines({Journal(session).line({QStringLiteral("Новый лог")})});
    // The template and the new record go to History.dat in a single write; a failed template read
    // returns earlier and leaves the journal as it was.
    return SaveFile::write(historyPath(session), bytes);
}

void history(const StringGrid &journal, int col, const QString &number, StringGrid &history)
{
    // Compared as the journal stores it, byte for byte: letter case counts, nothing is trimmed.
    const QByteArray sought = Cp1251::encode(number);
    // Lines of a loaded journal may point into its load buffer: the history takes copies.
    const auto copyOf = [&journal](int r) {
        const QByteArray &raw = journal.rawLine(r);
        return QByteArray(raw.constData(), raw.size());
    };
    // The heading row is always kept, even when no record matches.
    std::vector<QByteArray> lines{copyOf(0)};
    for (int r = 1; r < journal.RowCount(); ++r) {
        if (journal.cellBytes(col, r) == QByteArrayView(sought))
            lines.push_back(copyOf(r));
    }
    // This empty last row matches the one load adds to the whole journal.
    lines.emplace_back();
    // A journal record is 15 fields; a longer line widens the journal, and its history with it.
    history.assign(std::move(lines), qMax(15, journal.ColCount()), 1);
}

} // namespace JournalView
