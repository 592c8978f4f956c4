#pragma once

#include "Error.h"
#include "TextLines.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Changes of several files of one folder that stand or fall together, also across a crash.
//
// Before the first file is replaced or removed, a record of the old and new contents of every
// file is written to recordName() in the folder; it is removed after the last one. A start that
// finds the record writes each file whose content is still the old one anew, or is torn between
// the two by a write in place that a crash cut short, so an interrupted change ends complete: an
// instrument moved between two tables is never in both and never in neither.
// A change may also append to a file (the journal line of a move): the append is made after the
// replaced files, and a start that finds the record makes it unless the file already holds those
// bytes past its old end, so the line is there exactly once.
//
// The record: one header line "Dravelin transaction 2", then one line per file
// "<old size> <old SHA-1> <new size> <new SHA-1> <file name>" (old size -1 and SHA-1 "-" for a
// file that did not exist, new size -1 and SHA-1 "-" for a file the change removes; names UTF-8,
// plain names of the folder), or for an append "<old size> + <size> <SHA-1> <file name>" with the
// size of the file before the append and the appended bytes; an empty line; per line in turn its
// new content or appended bytes, and for a replaced or removed file that existed its old content;
// and a last line with the SHA-1 of everything before it. A record that does not end with its
// own SHA-1 was cut off while it was written, before any file changed. (Records of version 1,
// without the old contents, are still finished.)
//
// Only plain file names of the folder are ever acted on: a record that names anything else (a
// path, "..", a control character), or whose own SHA-1 is right but whose lines do not add up, is
// not carried out; it is set aside under refusedRecordPrefix() and a number, and the error names
// what it held.
//
// A commit and a recovery in the same folder never run at once, also not from two programs: they
// hold an exclusive lock on lockName() in the folder while they work (the file goes after).
namespace FileTransaction {

QString recordName();
QString refusedRecordPrefix(); // "Transaction.refused-": a set-aside record is <prefix><n>.tmp
QString lockName();

struct Change
{
    enum class Kind {
        Replace, // the file gets the bytes as its whole content (it may be new)
        Append,  // the bytes go to the end of the file, which must exist
        Remove,  // the file goes (bytes unused); one that is missing already is no error
    };
    // What the caller read of the file and made the change from.
    struct Basis
    {
        bool existed = false;
        QByteArray bytes;
    };

    QString path; // a file directly in the folder
    QByteArray bytes;
    Kind kind = Kind::Replace;
    // For a replacement or removal made from a read of the file: the commit refuses when the file
    // holds anything else by then, so a change never rests on a read that went wrong or that a
    // write of someone else has overtaken.
    std::optional<Basis> basis = std::nullopt;
};

// The basis of a change made from this read; a failed read is no basis.
Change::Basis basisOf(const TextLines::Read &read);

struct Outcome
{
    // The change stands: written now, or left in the record for the next start to finish. When
    // it does not stand, every file holds what it held before, files the change made are gone
    // again, and no start will carry it out later.
    bool stands = false;
    // Names the file that failed; set also when the change stands but is unfinished, and when an
    // earlier record found in the folder was refused (see above).
    Error error;
    // An append that could not be made (a missing file, a full disk) does not undo the replaced
    // files: the change stands without it, and this names the file and the reason.
    Error appendError;
};

// Replaces and removes the files in the order given, then makes the appends. When a file cannot
// be replaced or removed, those changed before it get their old contents back (a file that did
// not exist goes again) and nothing stands. When a file does not hold its change's basis, nothing
// is written and nothing stands. A path that is not a plain file name directly in the
// folder is refused before anything is written.
Outcome commit(const QString &folder, const QList<Change> &changes);

// Finishes a change that a crash interrupted. A file torn by an interrupted write in place (the
// new bytes over part of the old ones) is finished too; files changed since (neither old, nor
// new, nor torn between them) are left as they are. Without a record nothing happens. The record
// stays while a file cannot be written or removed; an append that cannot be made is given up (and
// returned), so that it never blocks later changes.
Error recover(const QString &folder);

// For tests: asked before each write and removal of a commit and of a recovery, in order (the
// record, the replaced and removed files, the files put back after a failure, the appends, the
// removal of the record), and with the path of lockName() when another program holds the lock.
enum class Fault {
    None,
    Crash,   // the program dies before this step: nothing more is written
    Failure, // this step fails as a full or refusing disk would make it fail (at the lock: it stays taken)
};
using Hook = std::function<Fault(const QString &path)>;
void setHook(Hook hook);

} // namespace FileTransaction
