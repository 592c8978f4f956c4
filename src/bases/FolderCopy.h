#pragma once

#include "Error.h"
#include "Folder.h"
#include "HeldLock.h"
#include "Progress.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Copies of whole data folders that never leave a half-made folder under the real name: a copy
// is made under a hidden name beside its place and takes the place only when it is complete.
namespace FolderCopy {

// A hidden, unused name beside target (same parent, so that a rename is atomic).
QString sibling(const QString &target, const QString &tag);

// What a copy tells besides its error. A copy takes regular files and folders only, by their
// names as stored: links, pipes and devices are never followed or opened; they are left out and
// named (their full paths). Every file and folder of a copy has the permissions of what it copies
// (FileOps::fileCopyMode, folderCopyMode): a file only its owner may read stays so in every copy
// and every restore. A file with other names (hard links) is copied as any other. The new folder is held (HeldLock) from the moment
// it is made, so that no tidy-up of another run takes it while it is written; the caller keeps
// the hold until the folder has its final name.
//
// A copy may be bounded: the files in leaveOut (their paths, from pastBound) are left out and
// named in overBound.
struct Details
{
    QStringList leftOut;
    HeldLock hold;
    QSet<QByteArray> leaveOut;
    QStringList overBound;
};
// The most data one copy of a base takes on its drive, its holes left out. An operational archive
// (one more at every start, up to ten) holds the data folder, whose tables the program reads
// together only up to 512 MB: more is no working base but planted files. A reserve copy holds the
// data and the photos.
constexpr qint64 ArchiveBound = qint64(512) << 20;
constexpr qint64 ReserveBound = qint64(4) << 30;
// The files of these folders (and of their sub-folders) a copy of them leaves out so that it takes
// at most bound bytes of data on its drive, holes not counted as the copies keep them: the largest,
// one after another, until the rest fit. Planted huge files go, the tables stay.
QSet<QByteArray> pastBound(const QStringList &folders, qint64 bound);
// The sentence that names what a copy left out; empty when nothing was. bound: the copy's bound,
// named with the files left out for it.
QString leftOutText(const QStringList &leftOut, const QStringList &tooLarge = {}, const QStringList &overBound = {},
                    qint64 bound = 0);

// The steps of progress copyTree counts for a folder (no link followed), for a progress that spans
// several copies.
int progressSteps(const QString &folder);

// Copies the files lying directly in `from`, hidden ones included, into the new folder `to`
// (sub-folders are left out). Progress counts the files copied, each file one step and one more
// for every whole piece of its data (FileOps::stepsOf), told as it goes also inside a large file,
// and ends with the total however the copy ends; when it answers false the copy stops, within a
// piece, with an error that isStop() knows, and `to` is left for the caller to remove as after
// any failure. Nothing waits for the disk per file: one barrier at the end. The temporary and
// side files of saves and the lock of a transaction are left out, silently: they are no data.
Error copyFlat(const QString &from, const QString &to, const Progress &progress = {}, Details *details = nullptr);
// Copies the folder `from` with everything in it as the new folder `to`, the same way.
Error copyTree(const QString &from, const QString &to, const Progress &progress = {}, Details *details = nullptr);

// The files lying directly in a folder, read at one moment: a copy made from it later stays
// consistent whatever is written into the folder meanwhile.
// Regular files only, as for the copies; the names are the stored bytes.
// At most memoryBound bytes are held: the files past it are copied one by one, through a bounded
// buffer, when the snapshot is written (a folder of planted huge files must not exhaust memory).
struct Snapshot
{
    struct File
    {
        QByteArray name;
        QByteArray bytes;      // most of them lie in storage
        bool streamed = false; // past the memory bound: copied from the folder when written
        qint64 data = 0;       // of a streamed file: the data it took on the disk when read
        int mode = 0;          // its permissions when read, which the copy takes
        gid_t group = gid_t(-1); // its group when read (SaveFile::keepGroup)
    };
    std::vector<File> files;
    std::vector<QByteArray> storage; // a few large buffers holding the files' bytes one after another
    std::shared_ptr<Folder> from;    // the folder read, for the files copied when written
    QStringList leftOut;             // links, pipes and devices found in the folder
    QStringList tooLarge;            // files above the read bound, left out as well
    QStringList overBound;           // files past the total bound, left out too
};
constexpr qint64 SnapshotMemory = qint64(128) << 20;
// The files together take at most totalBound bytes of data in the copy (as pastBound); sparse
// files are copied when written, keeping their holes.
Error snapshotFlat(const QString &from, Snapshot *snapshot, qint64 memoryBound = SnapshotMemory,
                   qint64 totalBound = ArchiveBound);
// Writes the snapshot as the new folder `to`: no wait for the disk per file, one barrier at the
// end. Safe to run off the main thread (with an empty Progress). Progress counts the files, as
// for copyFlat, and the barrier, and may stop the writing. The new folder is held in *hold when
// given, as for the copies.
// *lengths, when given, gets the length each file was written with, in the snapshot's order.
using Lengths = std::vector<qint64>;
Error writeFlat(const Snapshot &snapshot, const QString &to, const Progress &progress = {}, HeldLock *hold = nullptr,
                Lengths *lengths = nullptr);
// Whether folder holds exactly the snapshot's files, each with its size (for the files copied from
// the folder when written, the length writeFlat gave them, when lengths are given): a copy that
// lost a file on the way, or got one more, is not published.
Error checkWritten(const Snapshot &snapshot, const QString &folder, const Lengths &lengths = {});

struct Replaced
{
    bool replaced = false; // fresh now stands at target
    Error error;           // set when anything failed, also after a replacement
};
// Puts the complete folder `fresh` in place of `target`: target moves aside under a hidden name
// that says how recent it is (asideName), fresh takes its name, and only then the old folder is
// deleted. When fresh cannot take the
// place, target gets its name back and fresh stays where it is for the caller to remove.
Replaced replace(const QString &fresh, const QString &target);
// The same for several folders at once (fresh, target): every target gets the fresh folder, or
// none does and every old folder keeps its name.
Replaced replaceAll(const QList<std::pair<QString, QString>> &pairs);

// The hidden name under which target goes aside: "." + name + ".old-" + a sequence number higher
// than that of any folder of target already aside, so the highest number is the newest.
QString asideName(const QString &target);

// Removes hidden copies left by an interrupted run in folder (names beginning with "." and
// ending with the tag). A copy another run is still writing (held) stays.
void removeLeftovers(const QString &folder, const QString &tag);

// The names of a folder whose places a replacement replaces there (a base's data and photo
// folders, the archives of its archive folder): only such a place is ever given a folder back
// after a crash, so that nothing planted beside them becomes a folder of a name of its choosing.
using Places = std::function<bool(const QByteArray &name)>;
// The places of a base folder: "DBF" and "Photo", exactly.
bool isBaseFolderName(const QByteArray &name);

// What a replacement cut short by a crash left in folder, put right by renames alone: a recorded
// replacement of places is finished (its complete copies take their places); when a place whose
// folder was moved aside is still empty, the newest folder moved aside gets its name back.
// Nothing another run holds is touched. Names are taken as stored, in any encoding. Answers what
// is left over to delete: the other folders moved aside (of any name), unfinished copies and the
// temporary files of records cut short. Their deletion may take long (a planted folder of any
// size or depth) and waits for removeLeftovers.
struct Leftovers
{
    std::vector<QByteArray> folders, files; // names in the folder
};
Leftovers finishReplacements(const QString &folder, const Places &places);
// Deletes them, unless another run holds one (still writes it); it may run on another thread,
// and stops at the next entry once stop is set, leaving the rest for a later start.
void removeLeftovers(const QString &folder, const Leftovers &leftovers, const std::atomic<bool> &stop);
// Both at once.
void finishInterrupted(const QString &folder, const Places &places);
// Whether the place `name` in folder is empty because a replacement of it was cut short: its
// folder stands moved aside, or a record holds a copy waiting to take the place.
bool waitsForReplacement(const QString &folder, const QString &name);

// For tests: asked before each rename of a replacement; false makes that rename fail as a folder
// held open by another program would.
using RenameHook = std::function<bool(const QString &from, const QString &to)>;
void setRenameHook(RenameHook hook);

} // namespace FolderCopy
