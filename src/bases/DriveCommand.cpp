#include "DriveCommand.h"

#include "Cp1251.h"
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

bool DriveCommand::isDriveRoot(const QString &folder) const
{
    if (folder.isEmpty() || !m_session.platform.drives)
        return false;
    const QString wanted = QDir::cleanPath(folder);
    const QStringList roots = m_session.platform.drives->roots();
    return std::any_of(roots.begin(), roots.end(),
                       [&](const QString &r) { return QDir::cleanPath(r) == wanted; });
}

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

    const QString picked = prompts.pickFolder(PickCaption, QDir::rootPath());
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
    if (!google && !isDriveRoot(root)) {
        prompts.showMessage(NotADrive);
        return Outcome::Stay;
    }
    const bool googleDisk = QFileInfo(root + BaseSelection::GoogleFolder).isDir();
    switch (kind) {
    case StorageKind::Local:
        if (isDiskO(root) || googleDisk) {
            prompts.showMessage(QStringLiteral("Диск ") + root + QStringLiteral(" не локальный диск"));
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

    const QString bases = google ? root + BaseSelection::GoogleFolder + QLatin1Char('/') + BaseSelection::BasesFolder
                                 : root + BaseSelection::BasesFolder;
    const QString memory = s.ProgDir + info.memoryFile;
    const QString localList = s.ProgDir + info.listFile;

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

    const QString sharedList = bases + QLatin1Char('/') + info.listFile;
    if (!QFileInfo::exists(sharedList)) {
        prompts.showMessage(google ? QStringLiteral("В директории ") + bases + QStringLiteral("\rСписок баз не найден")
                                   : QStringLiteral("В директории ") + bases + QStringLiteral("/\r Список баз не найден"));
        return Outcome::Stay;
    }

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
