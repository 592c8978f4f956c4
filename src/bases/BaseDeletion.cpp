#include "BaseDeletion.h"

#include "AdminCheck.h"
#include "BaseSelection.h"
#include "DriveCommand.h"
#include "FileOps.h"
#include "Folder.h"
#include "FolderCopy.h"
#include "HeldLock.h"
#include "MessageText.h"
#include "Prompts.h"
#include "SaveFile.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

QString canonical(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
}

bool hasSubFolder(const QString &folder)
{
    return !QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

const QString DeletedTag = QStringLiteral("deleted");
const QString RecordEnd = QStringLiteral(".txt");

// Whether `entry` is the name under which a deletion put the folder `name` aside:
// ".<name>.deleted" or ".<name>.<n>.deleted", as FolderCopy::sibling makes it.
bool isAsideOf(const QString &entry, const QString &name)
{
    const QString start = QLatin1Char('.') + name + QLatin1Char('.');
    if (!entry.startsWith(start) || !entry.endsWith(DeletedTag) || entry.size() < start.size() + DeletedTag.size())
        return false;
    const QString number = entry.mid(start.size(), entry.size() - start.size() - DeletedTag.size());
    if (number.isEmpty())
        return true;
    bool ok = false;
    return number.endsWith(QLatin1Char('.')) && number.front().isDigit() && number.chopped(1).toInt(&ok) >= 2 && ok;
}

struct List
{
    QString path;
    QStringList lines;
};

// The base lists of the bases folder that are there; false with the failures when one cannot be
// read (it would be written back from nothing).
bool readLists(const QString &bases, std::vector<List> &lists, QStringList &failures)
{
    lists.clear();
    bool read = true;
    for (StorageKind kind : AllStorageKinds) {
        const QString list = bases + QLatin1Char('/') + storageInfo(kind).listFile;
        const TextLines::Read r = TextLines::readSmall(list);
        if (r.isFailed()) {
            failures.append(*r.failure());
            read = false;
        } else if (r.isFound()) {
            lists.push_back({list, r.lines()});
        }
    }
    return read;
}

// Writes each list with the deleted base's line named "Новая база-<n>" again; the failures.
QStringList resetLists(const std::vector<List> &lists, const QString &name)
{
    const QStringList defaults = BaseSelection::defaultNames();
    QStringList failures;
    for (const List &list : lists) {
        QStringList out;
        for (int i = 0; i < 3; ++i) {
            const QString line = TextLines::line(list.lines, i);
            out.append(line == name ? defaults[i] : line);
        }
        if (out == list.lines)
            continue;
        // Written whole through a temporary file: the list is never half there.
        if (Error e = TextLines::write(list.path, out))
            failures.append(*e);
    }
    return failures;
}

QString deletedLater(const QString &folder)
{
    return QStringLiteral("Папка %1 удалена не полностью: удаление будет завершено при следующем удалении базы "
                          "или обновлении списка баз на этом диске.")
        .arg(QDir::toNativeSeparators(folder));
}

// Finishes the deletion of one base that its record names; the failures.
QStringList finishBase(const QString &bases, const QString &recordName, const std::vector<FileOps::Entry> &entries)
{
    const QString record = bases + QLatin1Char('/') + recordName;
    const QString asideName = recordName.chopped(RecordEnd.size());
    const QString aside = bases + QLatin1Char('/') + asideName;
    const TextLines::Read read = TextLines::readSmall(record);
    if (read.isFailed())
        return {*read.failure()};
    const QString name = read.line(0);
    // Only a record that names a base put aside under its own name is acted on.
    if (name.isEmpty() || BaseSelection::checkBaseName(name) || !isAsideOf(asideName, name))
        return {};
    bool asideThere = false;
    for (const FileOps::Entry &e : entries)
        asideThere = asideThere || (e.kind == FileOps::EntryKind::Folder && QFile::decodeName(e.name) == asideName);
    HeldLock hold;
    if (asideThere && hold.take(QFile::encodeName(aside)) == HeldLock::Take::Busy)
        return {}; // another run is deleting it right now
    const bool baseThere = QFileInfo::exists(bases + QLatin1Char('/') + name);
    QStringList failures;
    if (asideThere || !baseThere) {
        // The base went aside: what the deletion did not do yet is done now. A base made since
        // under the same name keeps its list lines.
        std::vector<List> lists;
        if (!baseThere && readLists(bases, lists, failures))
            failures += resetLists(lists, name);
        if (!failures.isEmpty())
            return failures;
        if (asideThere && !FileOps::DeleteFolder(aside))
            return {deletedLater(aside)};
    }
    // Otherwise it never went aside: the base stays, whole, and so does its list line.
    if (Error e = SaveFile::remove(record))
        failures.append(*e);
    return failures;
}

// Puts the folder aside under a hidden name in one rename and deletes it there, held meanwhile.
enum class Deleted { No, Partly, Yes };
Deleted deleteAside(const QString &folder, QString *aside)
{
    *aside = FolderCopy::sibling(folder, DeletedTag);
    HeldLock hold;
    hold.take(QFile::encodeName(folder));
    if (FileOps::renameFolder(folder, *aside) != 0)
        return Deleted::No;
    return FileOps::DeleteFolder(*aside) ? Deleted::Yes : Deleted::Partly;
}

} // namespace

BaseDeletion::BaseDeletion(Session &session)
    : m_session(session)
{
}

QString BaseDeletion::basesFolder(const QString &driveRoot)
{
    return BaseSelection::driveFolder(driveRoot, BaseSelection::BasesFolder);
}

void BaseDeletion::run()
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    if (!s.LocBaseName.isEmpty()) {
        prompts.showMessage(QStringLiteral("Сначала нужно выйти из текущей базы"));
        return;
    }
    if (!AdminCheck::passes(s, s.ProgDir + QStringLiteral("DBF/Guard.cat")))
        return;
    const QString picked = DriveCommand(s).pickDrive();
    if (picked.isEmpty())
        return;
    const QString root = BaseSelection::driveRoot(picked);
    const QString bases = basesFolder(root);
    if (!DriveCommand(s).isDrive(root)) {
        prompts.showMessage(DriveCommand::NotADrive);
        return;
    }
    // What an earlier deletion left unfinished is done before anything else.
    if (Error e = finishInterrupted(bases, s.clock().now()))
        prompts.showError(*e);
    if (!QFileInfo(bases).isDir()) {
        prompts.showMessage(QStringLiteral("На диске ") + root + QStringLiteral(" Базы не найдены"));
        return;
    }
    const QString chosen = prompts.pickFolder(QStringLiteral("Выберите директорию с базами \"Dravelin Bases\"\r"
                                                             "или конкретную базу и нажмите OK"),
                                              bases);
    if (!chosen.isEmpty()) {
        if (canonical(chosen) == canonical(bases)) {
            if (prompts.ask(QStringLiteral("Подтверждение удаления!"), QStringLiteral("Удалить все базы?"),
                            Prompts::Yes | Prompts::No, Prompts::Icon::Question)
                != Prompts::Yes)
                return;
            deleteAll(root, bases);
            return;
        }
        const QString base = QDir::cleanPath(chosen);
        // Only a folder in the bases folder is a base; anything else is no business of this command.
        if (!canonical(base).startsWith(canonical(bases) + QLatin1Char('/'))) {
            prompts.showMessage(QStringLiteral("Папка ") + QDir::toNativeSeparators(base)
                                + QStringLiteral(" не лежит в директории ") + QDir::toNativeSeparators(bases)
                                + QStringLiteral(". Удаление невозможно"));
            return;
        }
        const QString lock = base + QStringLiteral("/Busy.txt");
        const bool isBase = QFileInfo(base + QStringLiteral("/DBF")).isDir()
                            && QFileInfo(QFileInfo(canonical(base)).absolutePath()).canonicalFilePath() == canonical(bases);
        if (isBase && QFileInfo::exists(lock)) {
            const TextLines::Read holder = TextLines::readSmall(lock);
            prompts.showMessage(QStringLiteral("Удаление невозможно.\r")
                                + (holder.isFailed() ? *holder.failure() : MessageText::piece(holder.line(0))));
            return;
        }
        if (!isBase) {
            prompts.showMessage(QStringLiteral("База повреждена. Удаление невозможно\rУдалите директорию ") + base
                                + QStringLiteral(" вручную."));
            return;
        }
        deleteBase(bases, base);
    }
    if (QFileInfo(bases).isDir() && !hasSubFolder(bases)) {
        QString aside;
        switch (deleteAside(bases, &aside)) {
        case Deleted::Yes:
            prompts.showMessage(QStringLiteral("Базы отсутствуют"));
            break;
        case Deleted::Partly:
            prompts.showError(deletedLater(aside));
            break;
        case Deleted::No:
            prompts.showError(QStringLiteral("Не удалось удалить папку %1").arg(QDir::toNativeSeparators(bases)));
            break;
        }
    }
}

void BaseDeletion::deleteAll(const QString &root, const QString &bases)
{
    Prompts &prompts = m_session.prompts();
    QString aside;
    switch (deleteAside(bases, &aside)) {
    case Deleted::No:
        prompts.showError(
            QStringLiteral("Не удалось удалить все базы из папки %1").arg(QDir::toNativeSeparators(bases)));
        return;
    case Deleted::Partly:
        prompts.showError(QStringLiteral("Все базы на Диске ") + root + QStringLiteral(" удалены.\r") + deletedLater(aside));
        return;
    case Deleted::Yes:
        prompts.showMessage(QStringLiteral("Все базы на Диске ") + root
                            + QStringLiteral(" удалены.\rВыполните обновление списка баз на этом диске"));
        return;
    }
}

Error BaseDeletion::finishInterrupted(const QString &bases, const QDateTime &now)
{
    QStringList failures;
    if (const Folder folder = Folder::open(bases); folder.isOpen()) {
        for (const QByteArray &name : SaveFile::leftoverTemps(folder, now.addSecs(-SaveFile::LeftoverAfterSecs)))
            SaveFile::remove(folder, name);
    }
    std::vector<FileOps::Entry> entries;
    if (FileOps::listEntries(QFile::encodeName(bases), &entries)) {
        for (const FileOps::Entry &e : entries) {
            const QString name = QFile::decodeName(e.name);
            if (e.kind == FileOps::EntryKind::File && name.startsWith(QLatin1Char('.'))
                && name.endsWith(DeletedTag + RecordEnd))
                failures += finishBase(bases, name, entries);
        }
    }
    // A bases folder put aside by a deletion of all bases, or of the last one.
    const QFileInfo info(QDir::cleanPath(bases));
    std::vector<FileOps::Entry> beside;
    if (FileOps::listEntries(QFile::encodeName(info.absolutePath()), &beside)) {
        for (const FileOps::Entry &e : beside) {
            const QString aside = info.absolutePath() + QLatin1Char('/') + QFile::decodeName(e.name);
            if (e.kind != FileOps::EntryKind::Folder || !isAsideOf(QFile::decodeName(e.name), info.fileName()))
                continue;
            HeldLock hold;
            if (hold.take(QFile::encodeName(aside)) != HeldLock::Take::Busy
                && !FileOps::DeleteFolder(aside))
                failures.append(deletedLater(aside));
        }
    }
    if (failures.isEmpty())
        return std::nullopt;
    return failures.join(QLatin1Char('\r'));
}

void BaseDeletion::deleteBase(const QString &bases, const QString &base)
{
    Prompts &prompts = m_session.prompts();
    const QString name = QFileInfo(base).fileName();
    // The lists are read before anything goes: a list that cannot be read would be written back
    // from nothing, so the base stays until it can be.
    std::vector<List> lists;
    QStringList unread;
    if (!readLists(bases, lists, unread)) {
        prompts.showError(QStringLiteral("База ") + base + QStringLiteral(" не удалена: списки баз не прочитаны.\r")
                          + unread.join(QLatin1Char('\r')));
        return;
    }
    // Held from before the rename until the folder is gone: no finishing run takes it meanwhile.
    HeldLock hold;
    hold.take(QFile::encodeName(base));
    const QString aside = FolderCopy::sibling(base, DeletedTag);
    const QString record = aside + RecordEnd;
    if (Error e = TextLines::write(record, {name})) {
        prompts.showError(QStringLiteral("База ") + base + QStringLiteral(" не удалена.\r") + *e);
        return;
    }
    // The base goes in one step; the lists are reset for a base that is really gone.
    if (FileOps::renameFolder(base, aside) != 0) {
        SaveFile::remove(record);
        prompts.showError(QStringLiteral("Не удалось удалить базу %1").arg(QDir::toNativeSeparators(base)));
        return;
    }
    const QStringList failures = resetLists(lists, name);
    if (!failures.isEmpty()) {
        // The record stays: the lists are reset when the deletion is finished.
        prompts.showError(QStringLiteral("База ") + base + QStringLiteral(" удалена, но список баз не обновлен.\r")
                          + failures.join(QLatin1Char('\r')));
        return;
    }
    if (!FileOps::DeleteFolder(aside)) {
        prompts.showError(QStringLiteral("База ") + base + QStringLiteral(" удалена.\r") + deletedLater(aside));
        return;
    }
    if (Error e = SaveFile::remove(record))
        prompts.showError(*e);
    prompts.showMessage(QStringLiteral("База ") + base
                        + QStringLiteral(" удалена\rВыполните обновление списка баз на этом диске"));
}
