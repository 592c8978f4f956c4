/*
 * Lets the user pick a drive for one storage kind, checks that it really is a drive of that kind
 * and then refreshes the local list of bases from it. run goes through picking, the encoding
 * check, the drive check and the kind check. It then either remembers a drive without bases
 * together with the default names, or copies the drive's shared list. The helpers read the drives
 * of the session's platform: when there are none, isDrive refuses, drivePlaces is empty and
 * checkWritable accepts.
 */
#include "DriveCommand.h"

#include "BaseDeletion.h"
#include "Cp1251.h"
#include "Folder.h"
#include "Prompts.h"
#include "Session.h"
#include "System.h"
#include "TextLines.h"

#include <QDir>
#include <QFileInfo>

DriveCommand::DriveCommand(Session &session)
    : m_session(session)
{
}

namespace {

// Mounts of the system itself, which are no place for a user's bases.
bool isSystemMount(const QString &root)
{
    // A mount counts as system when it is one of these or lies below one of them.
    static const QStringList system = {QStringLiteral("/boot"), QStringLiteral("/dev"), QStringLiteral("/proc"),
                                       QStringLiteral("/sys"),  QStringLiteral("/run"), QStringLiteral("/snap"),
                                       QStringLiteral("/var"),  QStringLiteral("/tmp"), QStringLiteral("/usr")};
    if (root == QLatin1String("/"))
        return true;
    // Tested before the list: "/run" is in it, and without this check every removable medium
    // mounted under "/run/media/" would be refused.
    if (root.startsWith(QLatin1String("/run/media/"))) // removable media of some desktops
        return false;
    // The prefix needs the slash: "/var/lib" matches "/var", but "/variant" does not.
    return std::any_of(system.begin(), system.end(), [&](const QString &s) {
        return root == s || root.startsWith(s + QLatin1Char('/'));
    });
}

} // namespace

// Both sides are cleaned before comparing, so "/media/usb/" equals a root reported as
// "/media/usb". The home folder counts as a drive as well as every mount root.
bool DriveCommand::isDrive(const QString &folder) const
{
    const Drives *drives = m_session.platform.drives;
    if (folder.isEmpty() || !drives)
        return false;
    const QString wanted = QDir::cleanPath(folder);
    if (!drives->home().isEmpty() && QDir::cleanPath(drives->home()) == wanted)
        return true;
    const QStringList roots = drives->roots();
    return std::any_of(roots.begin(), roots.end(),
                       [&](const QString &r) { return QDir::cleanPath(r) == wanted; });
}

// Home comes first and is offered without a writability check; roots are cleaned, skipped when
// already listed, and dropped when they are system mounts or not writable.
QStringList DriveCommand::drivePlaces() const
{
    const Drives *drives = m_session.platform.drives;
    if (!drives)
        return {};
    QStringList places;
    if (!drives->home().isEmpty())
        places.append(QDir::cleanPath(drives->home()));
    for (const QString &r : drives->roots()) {
        const QString root = QDir::cleanPath(r);
        if (!places.contains(root) && !isSystemMount(root) && drives->writable(root))
            places.append(root);
    }
    return places;
}

QString DriveCommand::pickDrive() const
{
    const Drives *drives = m_session.platform.drives;
    // Falls back to QDir::homePath when there are no drives or they report no home.
    const QString home = drives && !drives->home().isEmpty() ? drives->home() : QDir::homePath();
    return m_session.prompts().pickDrive(PickCaption, home, drivePlaces());
}

Error DriveCommand::checkWritable(const QString &path) const
{
    const Drives *drives = m_session.platform.drives;
    if (!drives)
        return std::nullopt;
    // Walked as the folders will be made: a link on the way that the program does not follow
    // refuses the place before anything is made.
    QString existing = QDir::cleanPath(path);
    // Walks upward to the nearest folder that opens. For example, a missing "/media/usb/Bases" is
    // decided by "/media/usb".
    for (Folder::Failure why; !Folder::open(existing, &why).isOpen();) {
        if (why.error == Folder::LinkInWay)
            return QStringLiteral("Папка %1 не может быть создана: %2.").arg(QDir::toNativeSeparators(QDir::cleanPath(path)), why.reason());
        // Stops at the root or an empty path so the loop ends even when nothing opens; the last
        // folder tried then decides.
        if (existing == QDir::rootPath() || existing.isEmpty())
            break;
        existing = QFileInfo(existing).absolutePath();
    }
    if (drives->writable(existing))
        return std::nullopt;
    // Without an identity the message names no user.
    const QString user = m_session.platform.identity ? m_session.platform.identity->userName() : QString();
    return QStringLiteral("Папка ") + QDir::toNativeSeparators(existing) + QStringLiteral(" закрыта для записи:\r")
        + (user.isEmpty() ? QStringLiteral("пользователь") : QStringLiteral("пользователь ") + user)
        + QStringLiteral(" не может создавать в ней папки.\r")
        + QStringLiteral("Выберите домашнюю папку или подключённый диск, на который можно записывать.");
}

// Only the last path component counts: "/mnt/O/" cleans to "/mnt/O", whose name is "O".
bool DriveCommand::isDiskO(const QString &root) const
{
    return QFileInfo(QDir::cleanPath(root)).fileName() == QLatin1String("O");
}

DriveCommand::Outcome DriveCommand::run(StorageKind kind)
{
    Session &s = m_session;
    Prompts &prompts = s.prompts();
    const StorageInfo &info = storageInfo(kind);
    const bool google = kind == StorageKind::Google;

    const QString picked = pickDrive();
    // A cancelled pick changes nothing.
    if (picked.isEmpty())
        return Outcome::Stay;
    const QString root = BaseSelection::driveRoot(picked);
    // The root goes into the drive memory and the selection in Windows-1251.
    if (Error e = Cp1251::checkStorable(root)) {
        prompts.showMessage(QStringLiteral("Диск ") + root + QStringLiteral(" не может быть выбран.\r") + *e);
        return Outcome::Stay;
    }

    // A Google Drive disk may be mounted anywhere; the other kinds are whole drives.
    if (!google && !isDrive(root)) {
        prompts.showMessage(NotADrive);
        return Outcome::Stay;
    }
    // Local and DiskO refuse a root that holds the Google folder, and Google requires it.
    const bool googleDisk = QFileInfo(root + BaseSelection::GoogleFolder).isDir();
    switch (kind) {
    case StorageKind::Local:
        if (isDiskO(root) || googleDisk) {
            prompts.showMessage(QStringLiteral("Диск ") + root + QStringLiteral(" не локальный диск"));
            return Outcome::Stay;
        }
        // The bases folder is made on this drive later: a drive the user cannot write to is
        // refused now, before anything is written.
        if (Error e = checkWritable(root)) {
            prompts.showMessage(*e);
            return Outcome::Stay;
        }
        break;
    case StorageKind::DiskO:
        if (!isDiskO(root) || googleDisk) {
            prompts.showMessage(QStringLiteral("Диск ") + root + QStringLiteral(" не Диск-О"));
            return Outcome::Stay;
        }
        break;
    case StorageKind::Google:
        if (!googleDisk) {
            prompts.showMessage(QStringLiteral("Диск ") + root + QStringLiteral(" не \"Гугл Диск\"\r")
                                + QStringLiteral("или облачный сервис не запущен."));
            return Outcome::Stay;
        }
        break;
    }

    // On Google Drive the bases folder lies inside the Google folder, not at the root.
    const QString bases = google ? root + BaseSelection::GoogleFolder + QLatin1Char('/') + BaseSelection::BasesFolder
                                 : root + BaseSelection::BasesFolder;
    const QString memory = s.ProgDir + info.memoryFile;
    const QString localList = s.ProgDir + info.listFile;

    // Without a bases folder, the drive is still remembered and the local list is reset to the
    // default names, and the run restarts. The list is written only after the memory write
    // succeeds, and either failure leaves the run as it is.
    if (!QFileInfo::exists(bases)) {
        prompts.showMessage(google ? QStringLiteral("На Гугл диске базы не найдены")
                                   : QStringLiteral("На диске ") + root + QStringLiteral(" базы не найдены"));
        Error e = TextLines::write(memory, {root});
        if (!e)
            e = TextLines::write(localList, BaseSelection::defaultNames());
        if (e) {
            prompts.showError(*e);
            return Outcome::Stay;
        }
        return Outcome::Restart;
    }

    // A deletion of a base cut short is finished first: the list then names no base that is gone.
    if (!s.readOnly()) {
        // A failure here is shown but does not stop the refresh.
        if (Error e = BaseDeletion::finishInterrupted(bases, s.clock().now()))
            prompts.showError(*e);
    }
    const QString sharedList = bases + QLatin1Char('/') + info.listFile;
    // Nothing is written when the shared list is missing, so the remembered drive stays the old
    // one.
    if (!QFileInfo::exists(sharedList)) {
        prompts.showMessage(google ? QStringLiteral("В директории ") + bases + QStringLiteral("\rСписок баз не найден")
                                   : QStringLiteral("В директории ") + bases + QStringLiteral("/\r Список баз не найден"));
        return Outcome::Stay;
    }

    // The list is copied first and the drive is remembered only after that, so a failed copy
    // leaves the memory pointing at the old drive.
    Error e = BaseSelection::copyList(sharedList, localList);
    if (!e)
        e = TextLines::write(memory, {root});
    if (e) {
        prompts.showError(*e);
        return Outcome::Stay;
    }
    prompts.showMessage(QStringLiteral("Список баз обновлен"));
    return Outcome::Restart;
}
