/*
 * Keeps the base selection: read loads the four lines of "Localis.txt" into the session and
 * derives DBFDir and BaseDir from them, and setAsideIfMissing then drops the base for this run
 * when its folders cannot be opened or its name is no plain folder name. dataFolderAside and
 * setAsideIfMissing work on the folders that read derives, so read comes first. storageInfo is a
 * fixed table per kind that names the drive memory and base list files. Base names are checked
 * before they become folders, and a shared list replaces its local copy only when its first three
 * names pass.
 */
#include "BaseSelection.h"

#include "BusyLock.h"
#include "Cp1251.h"
#include "FileNameCheck.h"
#include "Folder.h"
#include "FolderCopy.h"
#include "MessageText.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

const StorageInfo &storageInfo(StorageKind kind)
{
    // Indexed by int(kind), so the rows must follow the enum order Google, DiskO, Local.
    static const StorageInfo infos[] = {
        {StorageKind::Google, BaseSelection::KindGoogle, QStringLiteral("WorkDG.txt"), QStringLiteral("G_BaseList.txt"),
         "SynchronG", "MenuGDS", {"GD1", "GD2", "GD3"}},
        {StorageKind::DiskO, BaseSelection::KindDiskO, QStringLiteral("WorkDM.txt"), QStringLiteral("M_BaseList.txt"),
         "SynchronM", "MenuMDS", {"MD1", "MD2", "MD3"}},
        {StorageKind::Local, BaseSelection::KindLocal, QStringLiteral("WorkDL.txt"), QStringLiteral("L_BaseList.txt"),
         "SynchronL", "MenuLDS", {"LD1", "LD2", "LD3"}},
    };
    // For example, StorageKind::DiskO is 1 and picks the row with "WorkDM.txt" and
    // "M_BaseList.txt".
    return infos[int(kind)];
}

namespace BaseSelection {
namespace {

// This run goes on without a base; the selection file stays as it is. A lock this run took on
// the base (to put its data folder back) is let go again.
void runWithoutBase(Session &s)
{
    // Only a lock this run holds is let go, and releaseIfOwn removes the file only when it carries
    // this run's own line.
    if (s.busyHold.held()) {
        BusyLock::releaseIfOwn(s);
        s.busyHold.release();
    }
    s.LocDBFDir.clear();
    s.LocBasesDir.clear();
    s.LocKind.clear();
    s.LocBaseName.clear();
    // The run keeps a data folder: the program's own DBF folder.
    s.DBFDir = s.ProgDir + QStringLiteral("DBF/");
    s.BaseDir.clear();
    // Called after the folders change, as at the end of read.
    s.holdBaseFolders();
}

} // namespace

Error read(Session &s)
{
    const TextLines::Read selection = TextLines::read(s.ProgDir + QStringLiteral("Localis.txt"));
    const bool failed = selection.isFailed();
    // A selection that cannot be read leaves all four fields empty.
    s.LocDBFDir = failed ? QString() : selection.line(0);
    s.LocBasesDir = failed ? QString() : selection.line(1);
    s.LocKind = failed ? QString() : selection.line(2);
    s.LocBaseName = failed ? QString() : selection.line(3);
    // With no base selected, the data folder falls back to the program's DBF folder.
    s.DBFDir = s.baseSelected() ? s.LocDBFDir : s.ProgDir + QStringLiteral("DBF/");
    // LocBasesDir is used as a prefix with its separator: "D:/Bases/" and "Цех" give
    // "D:/Bases/Цех/".
    s.BaseDir = s.LocBasesDir.isEmpty() ? QString() : s.LocBasesDir + s.LocBaseName + QLatin1Char('/');
    s.holdBaseFolders();
    // The folders are derived even when the read failed; the failure goes back to the caller.
    return selection.failure();
}

bool dataFolderAside(const Session &s)
{
    // A base name that checkBaseName refuses never counts as set aside.
    if (!s.baseSelected() || s.BaseDir.isEmpty() || checkBaseName(s.LocBaseName))
        return false;
    const QString data = s.BaseDir + QStringLiteral("DBF");
    // Only the usual layout, with "DBF" inside the base folder, is checked; cleanPath makes a
    // trailing "/" irrelevant.
    if (QDir::cleanPath(s.LocDBFDir) != QDir::cleanPath(data))
        return false;
    const Folder base = Folder::open(s.BaseDir);
    // Aside only when the base folder opens, holds no "DBF" entry, and a complete copy waits to
    // replace it.
    return base.isOpen() && !base.exists("DBF") && FolderCopy::waitsForReplacement(s.BaseDir, QStringLiteral("DBF"));
}

Error setAsideIfMissing(Session &s)
{
    if (!s.baseSelected())
        return std::nullopt;
    // The base's name becomes its folder: a name that could reach outside the bases folder is
    // not followed, and the run goes on without a base.
    if (!s.LocBaseName.isEmpty()) {
        if (Error e = checkBaseName(s.LocBaseName)) {
            runWithoutBase(s);
            return QStringLiteral("Выбор базы в файле %1 не принят.\r%2\rПрограмма работает в состоянии \"База не выбрана\".")
                .arg(QDir::toNativeSeparators(s.ProgDir + QStringLiteral("Localis.txt")), *e);
        }
    }
    // Entered one folder at a time: a link where the base or its data folder belongs is refused
    // by name (it could lead the start to copy private files into the base).
    Folder::Failure why;
    // With no BaseDir only the data folder is opened; why keeps the reason from the open that
    // failed.
    const bool baseThere = s.BaseDir.isEmpty() || Folder::open(s.BaseDir, &why).isOpen();
    if (baseThere && Folder::open(s.LocDBFDir, &why).isOpen())
        return std::nullopt;
    // A link or a non-folder in the way gets its own message; any other failure is reported as a
    // missing base.
    if (why.error == Folder::LinkInWay || why.error == Folder::NotAFolder) {
        const QString refused = QStringLiteral("База %1 не открыта: %2.\rПрограмма работает в состоянии \"База не выбрана\".")
                                    .arg(QDir::toNativeSeparators(s.BaseDir.isEmpty() ? s.LocDBFDir : s.BaseDir), why.reason());
        runWithoutBase(s);
        return refused;
    }
    // The message names the base folder, or the data folder when there is no base folder.
    const QString missing = s.BaseDir.isEmpty() ? s.LocDBFDir : s.BaseDir;
    runWithoutBase(s);
    return QStringLiteral("База %1 не найдена.\r"
                          "Возможные причины: облачный сервис не запущен или ещё не синхронизирован,\r"
                          "база удалена или переименована.\r"
                          "Программа работает в состоянии \"База не выбрана\".\r"
                          "Когда папка базы появится, база откроется при следующем запуске программы.")
        .arg(QDir::toNativeSeparators(missing));
}

Error write(const Session &s, const QString &dbfDir, const QString &basesDir, const QString &kindWord,
            const QString &name)
{
    // Same line order as read takes them.
    return TextLines::write(s.ProgDir + QStringLiteral("Localis.txt"), {dbfDir, basesDir, kindWord, name});
}

Error clear(const Session &s)
{
    // An empty file reads as four empty lines, which selects no base.
    return TextLines::write(s.ProgDir + QStringLiteral("Localis.txt"), {});
}

QString &driveMemory(Session &s, StorageKind kind)
{
    switch (kind) {
    case StorageKind::Google:
        return s.WorkDriveG;
    case StorageKind::DiskO:
        return s.WorkDriveM;
    case StorageKind::Local:
        break;
    }
    // Local, and any value outside the enum, fall back to WorkDriveL.
    return s.WorkDriveL;
}

QStringList readDriveMemories(Session &s)
{
    QStringList failures;
    for (StorageKind kind : AllStorageKinds) {
        const TextLines::Read memory = TextLines::readSmall(s.ProgDir + storageInfo(kind).memoryFile);
        // Only the first line is kept; a failed read leaves the kind with no drive.
        driveMemory(s, kind) = memory.isFailed() ? QString() : memory.line(0);
        if (memory.isFailed())
            failures.append(*memory.failure());
    }
    return failures;
}

QString driveCommandCaption(const QString &root)
{
    if (root.isEmpty())
        return QStringLiteral("Диск не выбран");
    return QStringLiteral("Диск ") + root + QStringLiteral("   Сменить диск\\Обновить список баз");
}

QString driveRoot(const QString &picked)
{
    const QString clean = QDir::cleanPath(picked);
    // "C:/Disk/" cleans to "C:/Disk" and gets "/" back; "D:/" stays "D:/".
    return clean.endsWith(QLatin1Char('/')) ? clean : clean + QLatin1Char('/');
}

QString driveFolder(const QString &driveRootIn, const QString &name)
{
    const QString root = driveRoot(driveRootIn);
    // A root "G:/" holding a "Мой диск" folder gives "G:/Мой диск/" + name.
    if (QFileInfo(root + GoogleFolder).isDir())
        return root + GoogleFolder + QLatin1Char('/') + name;
    return root + name;
}

QStringList defaultNames()
{
    return {QStringLiteral("Новая база-1"), QStringLiteral("Новая база-2"), QStringLiteral("Новая база-3")};
}

Error checkBaseName(const QString &name)
{
    // With no separator in it, only "." and ".." could lead out of the bases folder.
    if (!FileNameCheck::hasForbiddenChar(name) && !FileNameCheck::isDotName(name))
        return Cp1251::checkStorable(name); // the name goes into the selection and the lists
    return QStringLiteral("Имя базы \"%1\" не может быть именем папки: в нём не должно быть знаков "
                          "/ \\ : * ? \" < > |, и оно не может быть \".\" или \"..\"")
        .arg(MessageText::piece(name));
}

Error checkBaseList(const QStringList &names, const QString &listPath)
{
    for (const QString &name : names) {
        if (Error e = checkBaseName(name))
            return QStringLiteral("Список баз %1 не принят.\r%2").arg(QDir::toNativeSeparators(listPath), *e);
    }
    return std::nullopt;
}

Error copyList(const QString &sharedList, const QString &localList)
{
    // A list of three names: a larger file is no list of bases.
    const RegularFile::Contents in = RegularFile::read(sharedList, TextLines::SmallFileBound);
    // With no failure given, a missing file is reported as a read failure with ENOENT.
    if (!in.found)
        return in.failure.value_or(RegularFile::failure(sharedList, "прочитать", ENOENT));
    const QByteArray &bytes = in.bytes;
    // The menus offer only the first three names, and only those become folders.
    const QStringList names = TextLines::firstLines(bytes, 3);
    if (Error e = checkBaseList(names, sharedList))
        return e;
    return SaveFile::write(localList, bytes);
}

Error refreshLocalLists(const Session &s)
{
    if (s.LocBasesDir.isEmpty())
        return std::nullopt;
    QStringList errors;
    for (StorageKind kind : AllStorageKinds) {
        const QString name = storageInfo(kind).listFile;
        const QString shared = s.LocBasesDir + name;
        // Lists missing from the bases folder are skipped; a failing list does not stop the
        // others, and their messages are joined with "\r".
        if (!QFileInfo::exists(shared))
            continue;
        if (Error e = copyList(shared, s.ProgDir + name))
            errors.append(*e);
    }
    if (errors.isEmpty())
        return std::nullopt;
    return errors.join(QLatin1Char('\r'));
}

TextLines::Read localList(const Session &s, StorageKind kind)
{
    return TextLines::readSmall(s.ProgDir + storageInfo(kind).listFile);
}

int kindImage(const QString &kindWord)
{
    // An exact match of the kind word; any other text, empty included, gives the local picture 0.
    if (kindWord == KindGoogle)
        return 1;
    if (kindWord == KindDiskO)
        return 2;
    return 0;
}

bool offlineWithLocalBase(const Session &s)
{
    // Both the network state and the kind of the selected base must match.
    return !s.online() && s.LocKind == KindLocal;
}

} // namespace BaseSelection
