#pragma once

#include "Error.h"

#include <QString>

#include <optional>

class StringGrid;
struct Session;

// The journal as the reports tab shows it: the whole journal in a grid, the colour of a record
// by its event word, the size test against the setting, a fresh journal from the template and
// the records of one instrument.
namespace JournalView {

// Background of a record, chosen by its event word (column 1) alone.
enum class Colour {
    Normal,      // the grid's own cell colour
    Grey,        // "Запуск"
    SkyBlue,     // "Добавлен"
    Red,         // "Удалён", "Списан"
    ToolTip,     // the editor words: the system's tooltip background
    PaleGreen,   // "Объект"
    Yellow,      // "Организация"
};
Colour colourOf(const QString &eventWord);

// DBFDir + "History.dat".
QString historyPath(const Session &session);

// Empties the grid and, when the journal exists, loads it with one empty row added at the end.
// The number of records (rows after the heading whose time stamp is filled), or nothing when
// there is no journal.
std::optional<int> load(const QString &historyPath, StringGrid &grid);

// The size test of the setting "500" / "1000" / "1500": true when the journal holds more records
// than the limit; nothing when the setting is not a whole number.
std::optional<bool> overLimit(const QString &logSizeLimit, int records);
// The warning shown when the journal is over its limit.
QString limitMessage(const QString &logSizeLimit);
// Shown when the setting is not a whole number.
QString badLimitMessage(const QString &logSizeLimit);

// Starts a new journal: the template "MaskHistory.dat" of the data folder followed by a
// "Новый лог" record, written in one step. Refused in read-only mode and without a base; a
// missing template leaves the journal as it was and says so.
Error clear(const Session &session);

// Journal columns of the factory and the inventory number of instrument records.
constexpr int FactoryNumberCol = 4;
constexpr int InventoryNumberCol = 5;

// Fills `history` with the heading of `journal` and every record whose cell in `col` equals
// `number` exactly (letter case counts, nothing trimmed), in journal order, then one empty row.
void history(const StringGrid &journal, int col, const QString &number, StringGrid &history);

} // namespace JournalView
