#pragma once

#include "Error.h"
#include "Folder.h"
#include "HeldLock.h"
#include "Progress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
// named (their full paths). The new folder is held (HeldLock) from the moment
// it is made, so that no tidy-up of another run takes it while it is written; the caller keeps
// the hold until the folder has its final name.
struct Details
{
    QStringList leftOut;
    HeldLock hold;
};
// The sentence that names what a copy left out; empty when nothing was.
QString leftOutText(const QStringList &leftOut, const QStringList &tooLarge = {});

// The regular files copyTree takes from a folder (no link followed), for a progress that spans
// several copies.
int fileCount(const QString &folder);

// Copies the files lying directly in `from`, hidden ones included, into the new folder `to`
// (sub-folders are left out). Progress counts the files copied and ends with the total however the
// copy ends; when it answers false the copy stops with an error that isStop() knows, and `to` is
// left for the caller to remove as after any failure. Nothing waits for the disk per file: one
// barrier at the end.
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
    };
    std::vector<File> files;
    std::vector<QByteArray> storage; // a few large buffers holding the files' bytes one after another
    std::shared_ptr<Folder> from;    // the folder read, for the files copied when written
    QStringList leftOut;             // links, pipes and devices found in the folder
    QStringList tooLarge;            // files above the read bound, left out as well
};
constexpr qint64 SnapshotMemory = qint64(128) << 20;
Error snapshotFlat(const QString &from, Snapshot *snapshot, qint64 memoryBound = SnapshotMemory);
// Writes the snapshot as the new folder `to`: no wait for the disk per file, one barrier at the
// end. Safe to run off the main thread (with an empty Progress). Progress counts the files and
// the barrier, and may stop the writing, as for copyFlat. The new folder is held in *hold when
// given, as for the copies.
Error writeFlat(const Snapshot &snapshot, const QString &to, const Progress &progress = {}, HeldLock *hold = nullptr);
// Whether folder holds exactly the snapshot's files, each with its size: a copy that lost a file
// on the way, or got one more, is not published.
Error checkWritten(const Snapshot &snapshot, const QString &folder);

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

// What a replacement cut short by a crash left in folder: when the place of a folder moved aside
// is empty, the newest folder moved aside gets its name back; all others of that place are
// deleted, and so are unfinished copies. Nothing another run holds is touched.
void finishInterrupted(const QString &folder);

// For tests: asked before each rename of a replacement; false makes that rename fail as a folder
// held open by another program would.
using RenameHook = std::function<bool(const QString &from, const QString &to)>;
void setRenameHook(RenameHook hook);

} // namespace FolderCopy
