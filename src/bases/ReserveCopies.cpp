#include "ReserveCopies.h"

#include "BaseSelection.h"
#include "DataFolderCheck.h"
#include "DriveCommand.h"
#include "FileOps.h"
#include "FolderCopy.h"
#include "MessageText.h"
#include "Prompts.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString KeeperName = Folder::KeeperFolderName;

bool hasBothFolders(const QString &folder)
{
    return QFileInfo(folder + QStringLiteral("/DBF")).isDir() && QFileInfo(folder + QStringLiteral("/Photo")).isDir();
}

QString canonical(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).canonicalFilePath();
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Copies `from` into the new folder `to` as one part of a bigger copy: progress counts the steps
// of every file of the whole (FolderCopy::progressSteps), `done` those copied before this part.
// The part's own start and end are not the whole's, and after a stop nothing more is told. The
// user may stop it at any file, the last one included, and inside a large one.
Error copyPart(const QString &from, const QString &to, const Progress &progress, int *done, int total,
               FolderCopy::Details *details)
{
    const int before = *done;
    Progress part;
    bool stopped = false;
    if (progress) {
        part = [&](int n, int) {
            if (n == 0 || stopped)
                return !stopped;
            *done = before + n;
            stopped = !progress(*done, total);
            return !stopped;
        };
    }
    return FolderCopy::copyTree(from, to, part, details);
}

QString leftOutOf(const FolderCopy::Details &data, const FolderCopy::Details &photo, qint64 bound)
{
    return FolderCopy::leftOutText(data.leftOut + photo.leftOut, {}, data.overBound + photo.overBound, bound);
}


} // namespace

ReserveCopies::ReserveCopies(Session &session, Chooser chooser)
    : m_session(session)
    , m_choose(std::move(chooser))
{
}

QString ReserveCopies::keeperFolder(const QString &driveRoot)
{
    return BaseSelection::driveFolder(driveRoot, KeeperName);
}

QString ReserveCopies::stampOf(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy-hh.mm.ss"));
}

bool ReserveCopies::isCopyName(const QByteArray &name)
{
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("(.+) [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}-[0-9]{2}\\.[0-9]{2}\\.[0-9]{2}")),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(name);
    const QRegularExpressionMatch m = form.match(text);
    return text.toUtf8() == name && m.hasMatch() && !BaseSelection::checkBaseName(m.captured(1));
}

QString ReserveCopies::pickDrive() const
{
    const QString picked = DriveCommand(m_session).pickDrive();
    if (!DriveCommand(m_session).isDrive(picked)) {
        m_session.prompts().showMessage(DriveCommand::NotADrive);
        return QString();
    }
    return BaseSelection::driveRoot(picked);
}

bool ReserveCopies::isLiveFolder(const QString &folder) const
{
    const Session &s = m_session;
    const QString f = canonical(folder);
    const QFileInfo info(f);
    for (const QString &live : {s.ProgDir, s.BaseDir}) {
        if (!live.isEmpty() && canonical(live) == f)
            return true;
    }
    return QFileInfo(info.absolutePath()).fileName() == BaseSelection::BasesFolder
           || QFileInfo::exists(f + QStringLiteral("/Busy.txt")) || QFileInfo::exists(f + QStringLiteral("/BackUp"));
}

void ReserveCopies::make()
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const TextLines::Read selection = TextLines::read(s.ProgDir + QStringLiteral("Localis.txt"));
    if (selection.isFailed()) {
        prompts.showError(*selection.failure());
        return;
    }
    const QString name = selection.line(3);
    s.ArchiveStamp = stampOf(s.clock().now());
    if (s.BaseDir.isEmpty() || name.isEmpty()) {
        prompts.showMessage(QStringLiteral("База не выбрана"));
        return;
    }
    if (Error e = BaseSelection::checkBaseName(name)) {
        prompts.showError(*e);
        return;
    }
    const DriveCommand drive(s);
    const QString picked = drive.pickDrive();
    if (picked.isEmpty())
        return;
    if (!drive.isDrive(picked)) {
        prompts.showMessage(DriveCommand::NotADrive);
        return;
    }
    if (Error refused = drive.checkWritable(keeperFolder(picked))) {
        prompts.showMessage(*refused);
        return;
    }
    const QString keeper = keeperFolder(picked);
    const QString target = keeper + QLatin1Char('/') + name + QLatin1Char(' ') + s.ArchiveStamp;
    Error e;
    if (Folder::Failure why; !Folder::make(keeper, &why).isOpen())
        e = QStringLiteral("Не удалось создать папку %1: %2").arg(native(keeper), why.reason());
    // A copy a killed run left here is finished when it was complete, and removed when it was not.
    if (!e)
        FolderCopy::finishInterrupted(keeper, &ReserveCopies::isCopyName);
    const QString part = FolderCopy::sibling(target, QStringLiteral("part"));
    const QString data = s.BaseDir + QStringLiteral("DBF");
    const QString photo = s.BaseDir + QStringLiteral("Photo");
    const Progress progress = stage(m_stages, QStringLiteral("Создание резервного архива базы…"), Stop::Allowed);
    const int total = FolderCopy::progressSteps(data) + FolderCopy::progressSteps(photo);
    int done = 0;
    // The data and the photos share one bound.
    FolderCopy::Details dataCopied, photoCopied;
    dataCopied.leaveOut = photoCopied.leaveOut = FolderCopy::pastBound({data, photo}, m_bound);
    if (!e && !report(progress, 0, total))
        e = stoppedByUser();
    if (!e)
        e = copyPart(data, part + QStringLiteral("/DBF"), progress, &done, total, &dataCopied);
    if (!e) {
        // A base without photos still gets an empty "Photo": the copy stays restorable.
        if (QFileInfo::exists(photo) || QFileInfo(photo).isSymLink())
            e = copyPart(photo, part + QStringLiteral("/Photo"), progress, &done, total, &photoCopied);
        else if (Folder::Failure why; !Folder::make(part + QStringLiteral("/Photo"), &why).isOpen())
            e = QStringLiteral("Не удалось создать папку %1: %2").arg(native(part + QStringLiteral("/Photo")), why.reason());
    }
    if (!e)
        e = FolderCopy::replace(part, target).error;
    if (QFileInfo::exists(part))
        FileOps::DeleteFolder(part);
    report(progress, total, total);
    if (e) {
        const QString text = QStringLiteral("Резервный архив текущей базы не создан.\r") + *e;
        isStop(e) ? prompts.showMessage(text) : prompts.showError(text);
        return;
    }
    QString shown = QStringLiteral("Резервный архив текущей базы\r\"") + name
                    + QStringLiteral("\"\rсоздан в директории\r") + native(target);
    if (const QString left = leftOutOf(dataCopied, photoCopied, m_bound); !left.isEmpty())
        shown += QLatin1Char('\r') + left;
    prompts.showMessage(shown);
}

ReserveCopies::Outcome ReserveCopies::restore()
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    if (s.BaseDir.isEmpty())
        return Outcome::Stay;
    const QString root = pickDrive();
    if (root.isEmpty())
        return Outcome::Stay;
    const QString keeper = keeperFolder(root);
    if (!QFileInfo(keeper).isDir()) {
        prompts.showMessage(QStringLiteral("На диске ") + root + QStringLiteral(" резервные архивы не найдены"));
        return Outcome::Stay;
    }
    const QString chosen = m_choose(QStringLiteral("Выберите резервный архив и нажмите OK"), keeper);
    if (chosen.isEmpty())
        return Outcome::Stay;
    if (!hasBothFolders(chosen)) {
        prompts.showMessage(QStringLiteral("Архив поврежден"));
        return Outcome::Stay;
    }
    // A copy that lacks files the base needs (the settings with the administrator password among
    // them) would leave a broken base: the base stays as it is.
    auto incomplete = [&](const QStringList &missing) {
        prompts.showMessage(QStringLiteral("Архив поврежден\rВ папке DBF нет файлов: ") + MessageText::joined(missing, QStringLiteral(", ")));
    };
    if (const QStringList missing = DataFolderCheck::missingFiles(chosen + QStringLiteral("/DBF")); !missing.isEmpty()) {
        incomplete(missing);
        return Outcome::Stay;
    }
    // Both folders are copied beside the base first; the base's own are replaced only by
    // complete copies.
    const QString data = s.BaseDir + QStringLiteral("DBF");
    const QString photo = s.BaseDir + QStringLiteral("Photo");
    const QString freshData = FolderCopy::sibling(data, QStringLiteral("restore"));
    const QString freshPhoto = FolderCopy::sibling(photo, QStringLiteral("restore"));
    const Progress progress = stage(m_stages, QStringLiteral("Восстановление базы из резервного архива…"), Stop::Allowed);
    const int total = FolderCopy::progressSteps(chosen + QStringLiteral("/DBF")) + FolderCopy::progressSteps(chosen + QStringLiteral("/Photo"));
    int done = 0;
    Error e;
    // Both copies are held until they have taken their places.
    FolderCopy::Details dataCopied, photoCopied;
    if (!report(progress, 0, total))
        e = stoppedByUser();
    if (!e)
        e = copyPart(chosen + QStringLiteral("/DBF"), freshData, progress, &done, total, &dataCopied);
    if (!e)
        e = copyPart(chosen + QStringLiteral("/Photo"), freshPhoto, progress, &done, total, &photoCopied);
    // What the copy took is checked again: a file left out on the way (a link) is missing too.
    QStringList missing;
    if (!e)
        missing = DataFolderCheck::missingFiles(freshData);
    // Data and photos are replaced together: a base never gets the copy's data with its own
    // photos, or the reverse.
    FolderCopy::Replaced replaced;
    if (!e && missing.isEmpty()) {
        replaced = FolderCopy::replaceAll({{freshData, data}, {freshPhoto, photo}});
        e = replaced.error;
    }
    for (const QString &left : {freshData, freshPhoto}) {
        if (QFileInfo::exists(left))
            FileOps::DeleteFolder(left);
    }
    report(progress, total, total);
    if (!missing.isEmpty()) {
        incomplete(missing);
        return Outcome::Stay;
    }
    if (!replaced.replaced) {
        const QString text = OperationalArchives::NotRestored + *e;
        isStop(e) ? prompts.showMessage(text) : prompts.showError(text);
        return Outcome::Stay;
    }
    if (e) {
        // Data and photos are the copy's already: the program restarts on them all the same.
        prompts.showError(*e);
        return Outcome::Restart;
    }
    const QString left = leftOutOf(dataCopied, photoCopied, 0);
    prompts.showMessage(left.isEmpty() ? OperationalArchives::Restored : OperationalArchives::Restored + QLatin1Char('\r') + left);
    return Outcome::Restart;
}

void ReserveCopies::remove()
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const QString chosen = prompts.pickFolder(QStringLiteral("Выберите диск, войдите в директорию\r"
                                                             "\"Dravelin Keeper\", выделите папку с резервом"),
                                              QString());
    if (chosen.isEmpty())
        return;
    if (!hasBothFolders(chosen) || isLiveFolder(chosen)) {
        prompts.showMessage(QStringLiteral("Нельзя удалить"));
        return;
    }
    if (!FileOps::DeleteFolder(chosen, stage(m_stages, QStringLiteral("Удаление резервного архива базы…")))) {
        prompts.showError(QStringLiteral("Резервный архив %1 удалить не удалось").arg(native(chosen)));
        return;
    }
    prompts.showMessage(QStringLiteral("Резервный архив базы\r") + native(chosen) + QStringLiteral("\rудален"));
}
