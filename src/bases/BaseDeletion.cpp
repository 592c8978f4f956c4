#include "BaseDeletion.h"

#include "AdminCheck.h"
#include "BaseSelection.h"
#include "DriveCommand.h"
#include "FileOps.h"
#include "MessageText.h"
#include "Prompts.h"
#include "Session.h"
#include "TextLines.h"

#include <QDir>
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
            if (!FileOps::DeleteFolder(bases)) {
                prompts.showError(QStringLiteral("Не удалось удалить все базы из папки %1")
                                      .arg(QDir::toNativeSeparators(bases)));
                return;
            }
            prompts.showMessage(QStringLiteral("Все базы на Диске ") + root
                                + QStringLiteral(" удалены.\rВыполните обновление списка баз на этом диске"));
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
        if (FileOps::DeleteFolder(bases))
            prompts.showMessage(QStringLiteral("Базы отсутствуют"));
        else
            prompts.showError(QStringLiteral("Не удалось удалить папку %1").arg(QDir::toNativeSeparators(bases)));
    }
}

void BaseDeletion::deleteBase(const QString &bases, const QString &base)
{
    Prompts &prompts = m_session.prompts();
    // The lists are read before anything goes: a list that cannot be read would be written back
    // from nothing, so the base stays until it can be.
    struct List
    {
        QString path;
        QStringList lines;
    };
    std::vector<List> lists;
    QStringList unread;
    for (StorageKind kind : AllStorageKinds) {
        const QString list = bases + QLatin1Char('/') + storageInfo(kind).listFile;
        const TextLines::Read read = TextLines::readSmall(list);
        if (read.isFailed())
            unread.append(*read.failure());
        else if (read.isFound())
            lists.push_back({list, read.lines()});
    }
    if (!unread.isEmpty()) {
        prompts.showError(QStringLiteral("База ") + base + QStringLiteral(" не удалена: списки баз не прочитаны.\r")
                          + unread.join(QLatin1Char('\r')));
        return;
    }
    // The folder goes first: a list is reset only for a base that is really gone.
    if (!FileOps::DeleteFolder(base)) {
        prompts.showError(QStringLiteral("Не удалось удалить базу %1").arg(QDir::toNativeSeparators(base)));
        return;
    }
    const QString name = QFileInfo(base).fileName();
    const QStringList defaults = BaseSelection::defaultNames();
    QStringList failures;
    for (const List &list : lists) {
        // The deleted base's line is "Новая база-<n>" again.
        QStringList out;
        for (int i = 0; i < 3; ++i) {
            const QString line = TextLines::line(list.lines, i);
            out.append(line == name ? defaults[i] : line);
        }
        // Written whole through a temporary file: the list is never half there.
        if (Error e = TextLines::write(list.path, out))
            failures.append(*e);
    }
    if (!failures.isEmpty()) {
        prompts.showError(QStringLiteral("База ") + base + QStringLiteral(" удалена, но список баз не обновлен.\r")
                          + failures.join(QLatin1Char('\r')));
        return;
    }
    prompts.showMessage(QStringLiteral("База ") + base
                        + QStringLiteral(" удалена\rВыполните обновление списка баз на этом диске"));
}
