#pragma once

#include "Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Changes of several files of one folder that stand or fall together, also across a crash.
//
// Before the first file is replaced, a record of the new contents of every file is written to
// recordName() in the folder; it is removed after the last one. A start that finds the record
// writes each file whose content is still the old one anew, so an interrupted change ends
// complete: an instrument moved between two tables is never in both and never in neither.
// A change may also append to a file (the journal line of a move): the append is made after the
// replaced files, and a start that finds the record makes it unless the file already holds those
// bytes past its old end, so the line is there exactly once.
//
// The record: one header line "Dravelin transaction 1", then one line per file
// "<old size> <old SHA-1> <new size> <new SHA-1> <file name>" (old size -1 and SHA-1 "-" for a
// file that did not exist; names UTF-8, relative to the folder), or for an append
// "<old size> + <size> <SHA-1> <file name>" with the size of the file before the append and the
// appended bytes; an empty line, the new contents and appended bytes one after the other, and a
// last line with the SHA-1 of everything before it. A record that does not end with its own SHA-1
// was cut off while it was written, before any file changed.
namespace FileTransaction {

QString recordName();

struct Change
{
    enum class Kind {
        Replace, // the file gets the bytes as its whole content
        Append,  // the bytes go to the end of the file, which must exist
    };
    QString path; // a file of the folder
    QByteArray bytes;
    Kind kind = Kind::Replace;
};

struct Outcome
{
    // The change stands: written now, or left in the record for the next start to finish. When
    // it does not stand, every file holds what it held before.
    bool stands = false;
    Error error; // names the file that failed; set also when the change stands but is unfinished
    // An append that could not be made (a missing file, a full disk) does not undo the replaced
    // files: the change stands without it, and this names the file and the reason.
    Error appendError;
};

// Replaces the files in the order given, then makes the appends. When a file cannot be replaced,
// those written before it get their old contents back and nothing stands.
Outcome commit(const QString &folder, const QList<Change> &changes);

// Finishes a change that a crash interrupted. Files changed since (neither old nor new) are left
// as they are. Without a record nothing happens. The record stays while a file cannot be written;
// an append that cannot be made is given up (and returned), so that it never blocks later changes.
Error recover(const QString &folder);

// For tests: asked before each write and removal of a commit, in order (the record, the replaced
// files, the files put back after a failure, the appends, the removal of the record).
enum class Fault {
    None,
    Crash,   // the program dies before this step: nothing more is written
    Failure, // this step fails as a full or refusing disk would make it fail
};
using Hook = std::function<Fault(const QString &path)>;
void setHook(Hook hook);

} // namespace FileTransaction
