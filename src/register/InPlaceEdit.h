#pragma once

#include "Error.h"
#include "FileTransaction.h"
#include "NumberRegistry.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

class StringGrid;
struct Session;

// The registries of factory and inventory numbers as an in-place edit keeps them true.
class UsedNumbers
{
public:
    virtual ~UsedNumbers() = default;
    // The registered line equal to the number (ColFaqN or ColInvN), if any, or why the registry
    // could not be read.
    virtual NumberRegistry::Lookup find(int col, const QString &number) const = 0;
    // The registry of the column without `removed` and with `added` (either may be empty), as a
    // change that goes into the table's transaction.
    virtual NumberRegistry::Rewrite rewritten(int col, const QString &removed, const QString &added) const = 0;
};

// Correcting one cell directly in a grid: the middle button opens the grid's editor on a cell,
// and the table goes to its file as soon as the grid's current cell moves on. Serves the
// instrument tables (lists, the open object, the open organisation) and the parameter column
// of the open object.
class InPlaceEdit
{
public:
    InPlaceEdit(const Session &session, UsedNumbers &numbers);

    // Cells that may be corrected in place: rows 1 .. RowCount-2, columns 1 .. 9 and the remark.
    // The interval and the dates change only through their editors.
    static bool editableCell(const StringGrid &grid, int col, int row);

    // A press of a mouse button on an instrument table. Every press selects whole rows again;
    // in read-only mode the grid's editing is switched off and nothing more happens. A middle
    // press on an editable cell makes it current (without the grid's events) and opens editing;
    // true when the caller is to show the editor there.
    bool press(StringGrid &grid, bool middleButton, int col, int row);
    // The grid's current cell is about to move: an open edit ends and the table is written to
    // its file (nothing is written when file is empty, as for a table that is not open). A
    // changed number goes to its registry (the old one released) in one transaction with the
    // table, so a crash never leaves the two disagreeing; a change that does not stand gives the
    // cell its old text back and the user is told. Returns true when an edit was ended.
    bool end(StringGrid &grid, const QString &file);

    // The parameter column: editing by typing is on from the start; the middle button opens the
    // editor on a cell of column 0. Writes happen only when a name was changed, never in
    // read-only mode.
    void watchParameterColumn(StringGrid &grid);
    bool pressParameter(StringGrid &grid, bool middleButton, int col, int row);
    bool endParameter(StringGrid &grid, const QString &file);   // its current cell moves
    void leaveParameter(StringGrid &grid, const QString &file); // the focus leaves it
    void saveParameter(StringGrid &grid, const QString &file);  // changed names, written now
    bool parameterChanged() const { return m_parameterChanged; }

private:
    struct Opened
    {
        int col = -1;
        int row = -1;
        QString before;
    };
    // A number typed in place must not stand anywhere else: one that does is put back (false).
    // True when the edit changed a number, which is registered together with the table's save.
    bool refuseTakenNumber(StringGrid &grid, const Opened &opened);
    // The table with its registry: the new number registered, the old one released.
    bool saveWithNumbers(const StringGrid &grid, const QString &file, const Opened &opened);
    bool save(StringGrid &grid, const QString &file);

    const Session &m_session;
    UsedNumbers &m_numbers;
    std::map<const StringGrid *, Opened> m_opened;
    bool m_parameterChanged = false;
    QObject m_watch; // lifetime of the parameter column's connections
};

// The registries of the base's data folder.
class RegistryFiles : public UsedNumbers
{
public:
    explicit RegistryFiles(const Session &session);
    NumberRegistry::Lookup find(int col, const QString &number) const override;
    NumberRegistry::Rewrite rewritten(int col, const QString &removed, const QString &added) const override;

private:
    QString file(int col) const;
    const Session &m_session;
};
