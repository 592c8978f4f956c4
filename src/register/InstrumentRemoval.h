#pragma once

#include <QString>

class StringGrid;
struct Session;

// Taking an instrument out of the base for good: deleting it from the warehouse list or writing
// it off from the write-off list. Its factory and inventory numbers become free again and the
// journal keeps the last trace of it.
class InstrumentRemoval
{
public:
    enum class Command {
        Delete,   // "Удалить СИ" on the warehouse list
        WriteOff, // "СПИСАТЬ  СИ" on the write-off list
    };

    explicit InstrumentRemoval(const Session &session);

    // Removes the grid's current row after the question and the administrator check, saves the
    // table file and frees the numbers. True when the instrument was removed.
    bool run(Command command, StringGrid &grid, const QString &tableFile) const;

    static QString question(Command command);

private:
    const Session &m_session;
};
