#pragma once

#include "Error.h"
#include "Folder.h"
#include "TextLines.h"

#include <QString>
#include <QStringList>

struct Session;

// The three kinds of storage a base can live on. Each kind has its drive memory and its list of
// three base names beside the program.
enum class StorageKind { Google, DiskO, Local };

struct StorageInfo
{
    StorageKind kind;
    QString kindWord;   // third line of "Localis.txt"
    QString memoryFile; // "WorkDG.txt": the drive last chosen for the kind
    QString listFile;   // "G_BaseList.txt": the three base names
    const char *driveCommand; // menu item that chooses the drive
    const char *submenu;
    const char *baseItems[3];
};

// Google Drive, Disk-O, local: the order in which start-up reads them.
inline constexpr StorageKind AllStorageKinds[] = {StorageKind::Google, StorageKind::DiskO, StorageKind::Local};

const StorageInfo &storageInfo(StorageKind kind);

// "Localis.txt", the drive memories and the local copies of the base lists, and the folders
// derived from them. Read once at start-up; every change is followed by a restart.
namespace BaseSelection {

inline const QString KindGoogle = QStringLiteral("Гугл диск");
inline const QString KindDiskO = QStringLiteral("Диск-О");
inline const QString KindLocal = QStringLiteral("Локальная");
// The folder on a drive that holds its bases.
inline const QString BasesFolder = Folder::BasesFolderName;
// A Google Drive disk is recognised by this folder at its root.
inline const QString GoogleFolder = QStringLiteral("Мой диск");

// A folder picked as a drive, as a clean path ending with "/".
QString driveRoot(const QString &picked);
// The program's folder `name` at the top of a drive: inside "Мой диск" on a Google Drive disk.
QString driveFolder(const QString &driveRoot, const QString &name);

// Reads the selection into LocDBFDir .. LocBaseName and derives DBFDir and BaseDir. A selection
// that cannot be read selects no base, and its failure is answered.
[[nodiscard]] Error read(Session &session);
// Whether the selected base's data folder is away from its place because a replacement of it (a
// restore) was cut short: it stands beside under a hidden name, or a complete copy waits to take
// the place (FolderCopy::waitsForReplacement). The start then lets the run that may edit the base
// finish the replacement before the base is judged missing.
bool dataFolderAside(const Session &session);
// A selected base whose folders are gone (renamed or deleted elsewhere, a cloud drive not synced)
// is set aside for this run: the session has no base, the selection file stays as it is so that
// the base comes back with its folder. So is a selection whose base name is no plain folder name
// (checkBaseName). Returns the message for the user; nothing when the base is there or none is
// selected. A busy lock this run holds on the base is let go.
Error setAsideIfMissing(Session &session);
// Writes the four lines of the selection: data folder, bases folder, kind word, base name.
Error write(const Session &session, const QString &dbfDir, const QString &basesDir, const QString &kindWord,
            const QString &name);
// Empties the selection: the next start has no base.
Error clear(const Session &session);

// The drive memory of a kind in the session.
QString &driveMemory(Session &session, StorageKind kind);
// Reads line 1 of the three drive memories into WorkDriveG, WorkDriveM, WorkDriveL. A memory
// that cannot be read stays empty (its kind has no drive) and its failure is answered.
[[nodiscard]] QStringList readDriveMemories(Session &session);
// Caption of a kind's drive command for the remembered root.
QString driveCommandCaption(const QString &root);

// "Новая база-1" .. "Новая база-3".
QStringList defaultNames();
// A base name becomes a folder name: separators, "." and ".." as the whole name, and characters
// no file name may hold are refused ("Цех 1..3" is a name). Empty is allowed (an unused list line).
Error checkBaseName(const QString &name);
// Error naming the list file when one of its lines is not a usable base name.
Error checkBaseList(const QStringList &names, const QString &listPath);

// The shared lists of the selected base's bases folder replace the local copies.
// Only failures are returned; lists that are not there are skipped.
Error refreshLocalLists(const Session &session);
// Copies a shared list over its local copy, refusing lists with unusable names.
Error copyList(const QString &sharedList, const QString &localList);
// The local copy of a kind's list: the menus use its first three lines (empty where missing).
TextLines::Read localList(const Session &session, StorageKind kind);

// Picture of the base menu for the kind of the selected base: 1 Google, 2 Disk-O, 0 otherwise.
int kindImage(const QString &kindWord);
// Started without a network address with a local base: only the local bases are reachable.
bool offlineWithLocalBase(const Session &session);

} // namespace BaseSelection
