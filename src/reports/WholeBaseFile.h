#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class FileReads;
class StringGrid;

// "Вся база.dat": every table of the base gathered into one text in the table file format, for
// the whole-base grid SG7. Two layouts:
// - sectioned (the passports and photos tab): headings for the metrology lists, the objects and
//   the organisations, each followed by the lines of its table;
// - labelled (the base and schedules tab): every table line with its location in front of the
//   first cell ("ПРИБОРЫ КИП и А  СКЛАД Строка №5", "Котельная (Давление пара)" ...).
//
// The text is built in memory reading every table file once; the grid and the photo revision
// read the same buffer. It never goes to disk: it holds every row of the base.
namespace WholeBaseFile {

enum class Layout { Sectioned, Labelled };

// Earlier versions wrote the sectioned text to "Дравелин <process id> Вся база.dat" in the
// system's temporary folder, readable by everyone, and left it there when the program died on the
// tab. Removes such files of this user from `tempFolder` (regular files only, links and other
// users' files stay); answers how many went.
int removeLeftovers(const QString &tempFolder);

struct Content
{
    QByteArray bytes;               // the file as written: every line ended by CR LF
    std::vector<qsizetype> lineEnd; // offset of each line's CR
    int maxCells = 1;               // cells of the widest line
    // Lists and tables that stand in the base but were not read (unreadable, refused), and the
    // object and organisation lists when missing, each naming its file: the text then leaves them
    // out, and nothing may be judged unused by it.
    QStringList failures;

    int lineCount() const { return int(lineEnd.size()); }
    QByteArrayView line(int i) const;
};

// Reads the four lists (named by their tab captions), the object list "Object.bin" with each
// object's table and parameter file, and the organisation list "Vneshka.bin" with each
// organisation's table. A name from those lists that cannot be a file name of the data folder
// (separators, "..", characters Windows refuses) names no table: it is treated as a missing one.
// sizeHint: about how long the text is (the last build's length); the buffer starts that large
// and grows only when the base grew.
Content build(const QString &dbfDir, Layout layout, qsizetype sizeHint = 0);
// The same with the files as `reads` has them: those this command read already are not read again.
Content build(const QString &dbfDir, Layout layout, FileReads &reads, qsizetype sizeHint = 0);

// Fills the grid with the content, as loading the file would: one row a line, as many columns as
// the widest line, FixedRows 1. emptyFirstColumn leaves column 0 empty (the sectioned view hides
// the running numbers there).
void load(const Content &content, StringGrid &grid, bool emptyFirstColumn);

} // namespace WholeBaseFile
