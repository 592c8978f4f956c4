#pragma once

#include "Error.h"

#include <QString>

class StringGrid;

// Loading the table of a metrology list, an object or an organisation into the grid the
// commands work on.
namespace InstrumentTable {

enum class Shape {
    List,      // a metrology list or an organisation: ends with the empty row that takes the next instrument
    Positions, // an object: one row per position, no empty last row
};

// LoadGridFromFile, then what the commands rely on: a table narrower than an instrument row is
// no instrument table and is left unread like a file that failed to load (nothing would be
// written back to it); a list whose last line holds anything gets an empty last row in memory,
// so no command writes over that line.
Error load(const QString &fileName, StringGrid &grid, Shape shape);

} // namespace InstrumentTable
