#pragma once

#include "Error.h"
#include "Progress.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// Copies of whole data folders that never leave a half-made folder under the real name: a copy
// is made under a hidden name beside its place and takes the place only when it is complete.
namespace FolderCopy {

// A hidden, unused name beside target (same parent, so that a rename is atomic).
QString sibling(const QString &target, const QString &tag);

// Copies the files lying directly in `from`, hidden ones included, into the new folder `to`
// (sub-folders are left out); every copy must have the size of its original. Progress counts
// the files copied and ends with the total however the copy ends; when it answers false the copy
// stops with an error that isStop() knows, and `to` is left for the caller to remove as after any
// failure.
Error copyFlat(const QString &from, const QString &to, const Progress &progress = {});
// Copies the folder `from` with everything in it as the new folder `to`, checked the same way.
Error copyTree(const QString &from, const QString &to, const Progress &progress = {});

// The files lying directly in a folder, read at one moment: a copy made from it later stays
// consistent whatever is written into the folder meanwhile.
struct Snapshot
{
    std::vector<std::pair<QString, QByteArray>> files; // name, bytes (most of them lie in storage)
    std::vector<QByteArray> storage; // a few large buffers holding the files' bytes one after another
};
Error snapshotFlat(const QString &from, Snapshot *snapshot);
// Writes the snapshot as the new folder `to`: no wait for the disk per file, one barrier at the
// end. Safe to run off the main thread (with an empty Progress). Progress counts the files and
// the barrier, and may stop the writing, as for copyFlat.
Error writeFlat(const Snapshot &snapshot, const QString &to, const Progress &progress = {});

struct Replaced
{
    bool replaced = false; // fresh now stands at target
    Error error;           // set when anything failed, also after a replacement
};
// Puts the complete folder `fresh` in place of `target`: target moves aside under a hidden name,
// fresh takes its name, and only then the old folder is deleted. When fresh cannot take the
// place, target gets its name back and fresh stays where it is for the caller to remove.
Replaced replace(const QString &fresh, const QString &target);
// The same for several folders at once (fresh, target): every target gets the fresh folder, or
// none does and every old folder keeps its name.
Replaced replaceAll(const QList<std::pair<QString, QString>> &pairs);

// Removes hidden copies left by an interrupted run in folder (names beginning with "." and
// ending with the tag).
void removeLeftovers(const QString &folder, const QString &tag);

// What a replacement cut short by a crash left in folder: a folder moved aside whose place is
// empty gets its name back, one whose place is taken is deleted, and unfinished copies go.
void finishInterrupted(const QString &folder);

// For tests: asked before each rename of a replacement; false makes that rename fail as a folder
// held open by another program would.
using RenameHook = std::function<bool(const QString &from, const QString &to)>;
void setRenameHook(RenameHook hook);

} // namespace FolderCopy
