#include "BaseRename.h"

#include "BaseSelection.h"
#include "FileOps.h"
#include "RegularFile.h"
#include "SaveFile.h"
#include "Session.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>

namespace BaseRename {
namespace {

QString orderFile(const Session &s)
{
    return s.ProgDir + QStringLiteral("Renamer.txt");
}

QString selectionCopy(const Session &s)
{
    return s.ProgDir + QStringLiteral("LocalisTmp.txt");
}

void dropOrder(const Session &s)
{
    SaveFile::remove(orderFile(s));
    SaveFile::remove(selectionCopy(s));
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Replaces the lines naming the old base in a list of base names.
Error renameInList(const QString &list, const QString &oldName, const QString &newName)
{
    const TextLines::Read read = TextLines::read(list);
    if (read.isMissing())
        return std::nullopt;
    if (read.isFailed())
        return read.failure();
    QStringList lines = read.lines();
    if (!lines.contains(oldName))
        return std::nullopt;
    for (QString &line : lines) {
        if (line == oldName)
            line = newName;
    }
    return TextLines::write(list, lines);
}

} // namespace

QString lockFile(const Session &s)
{
    return s.ProgDir + QStringLiteral("Renamer.lock");
}

Error checkNewName(const Session &s, const QString &newName)
{
    if (newName.isEmpty() || QFileInfo::exists(s.LocBasesDir + newName))
        return QStringLiteral("Такое имя базы на этом диске уже существует");
    return BaseSelection::checkBaseName(newName);
}

Error writeOrder(const Session &s, const QString &oldName, const QString &newName)
{
    if (Error e = TextLines::write(orderFile(s),
                                   {s.LocBasesDir + oldName, s.LocBasesDir + newName, oldName, newName}))
        return e;
    const QString selectionFile = s.ProgDir + QStringLiteral("Localis.txt");
    const RegularFile::Contents selection = RegularFile::read(selectionFile);
    if (!selection.found) {
        SaveFile::remove(orderFile(s));
        return selection.failure.value_or(RegularFile::failure(selectionFile, "прочитать", ENOENT));
    }
    if (Error e = SaveFile::write(selectionCopy(s), selection.bytes)) {
        SaveFile::remove(orderFile(s));
        return e;
    }
    return std::nullopt;
}

bool orderPending(const Session &s)
{
    return QFileInfo::exists(orderFile(s));
}

Error applyPendingOrder(const Session &s, int waitMs)
{
    if (!orderPending(s)) {
        // The copy of the selection outlives its order only when a run ended between the two
        // removals, after the rename was done.
        if (QFileInfo::exists(selectionCopy(s)))
            SaveFile::remove(selectionCopy(s));
        return std::nullopt;
    }
    // An order or selection that cannot be read is left for a start that can read it.
    const TextLines::Read order = TextLines::read(orderFile(s));
    if (order.isFailed())
        return QStringLiteral("Переименование базы не выполнено.\r") + *order.failure();
    const QString oldFolder = QDir::cleanPath(order.line(0));
    const QString newFolder = QDir::cleanPath(order.line(1));
    const QString oldName = order.line(2);
    const QString newName = order.line(3);
    TextLines::Read copy = TextLines::read(selectionCopy(s));
    if (!copy.isFailed() && copy.lines().isEmpty())
        copy = TextLines::read(s.ProgDir + QStringLiteral("Localis.txt"));
    if (copy.isFailed())
        return QStringLiteral("База %1 не переименована в %2.\r").arg(oldName, newName) + *copy.failure();
    QStringList selection = copy.lines();
    while (selection.size() < 4)
        selection.append(QString());
    const QString bases = QDir::cleanPath(selection[1]);
    const QString failed = QStringLiteral("База %1 не переименована в %2.\r").arg(oldName, newName);

    // Only an order about the selected base, naming two folders of its bases folder, is carried out.
    const bool wellFormed = !oldName.isEmpty() && !newName.isEmpty() && !BaseSelection::checkBaseName(oldName)
                            && !BaseSelection::checkBaseName(newName) && selection[3] == oldName
                            && !selection[1].isEmpty() && oldFolder == bases + QLatin1Char('/') + oldName
                            && newFolder == bases + QLatin1Char('/') + newName;
    if (!wellFormed) {
        dropOrder(s);
        return failed + QStringLiteral("Файл %1 не относится к выбранной базе.").arg(native(orderFile(s)));
    }

    QLockFile previousRun(lockFile(s));
    previousRun.setStaleLockTime(0); // a lock is stale only when its run has ended
    if (!previousRun.tryLock(waitMs)) {
        return QStringLiteral("База %1 будет переименована в %2 при следующем запуске: "
                              "предыдущий сеанс программы ещё не завершён.")
            .arg(oldName, newName);
    }
    const bool oldThere = QFileInfo(oldFolder).isDir();
    const bool newThere = QFileInfo::exists(newFolder);
    // Without the old folder and with the new one the folder was renamed by a start that ended
    // before it could finish; the rest is done now.
    if (oldThere && newThere) {
        dropOrder(s);
        return failed + QStringLiteral("Папка %1 уже существует.").arg(native(newFolder));
    }
    if (!oldThere && !newThere) {
        dropOrder(s);
        return failed + QStringLiteral("Папка %1 не найдена.").arg(native(oldFolder));
    }
    if (oldThere && FileOps::renameFolder(oldFolder, newFolder) != 0) {
        dropOrder(s);
        return failed + QStringLiteral("Папка %1 занята или недоступна.").arg(native(oldFolder));
    }

    selection[0] = newFolder + QStringLiteral("/DBF/");
    selection[3] = newName;
    QStringList problems;
    if (Error e = TextLines::write(s.ProgDir + QStringLiteral("Localis.txt"), selection.mid(0, 4)))
        problems.append(*e);
    // Only the list of the renamed base's own kind: a base of another kind may carry the same
    // name, and it keeps it.
    for (StorageKind kind : AllStorageKinds) {
        const QString list = storageInfo(kind).listFile;
        if (storageInfo(kind).kindWord != selection[2])
            continue;
        for (const QString &path : {bases + QLatin1Char('/') + list, s.ProgDir + list}) {
            if (Error e = renameInList(path, oldName, newName))
                problems.append(*e);
        }
    }
    if (!problems.isEmpty()) {
        // The order stays: the next start finds the folder renamed and writes the files again.
        return QStringLiteral("Папка базы переименована в %1, но не все файлы обновлены.\r").arg(native(newFolder))
               + problems.join(QLatin1Char('\r'));
    }
    dropOrder(s);
    return std::nullopt;
}

} // namespace BaseRename
