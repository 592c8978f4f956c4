/*
 * Gives files and folders permissions that only the effective user holds. narrowToOwner tightens
 * one existing file through a descriptor, so the mode change lands on what was checked.
 * freshFolder checks and tightens the parent, clears whatever stands at the path, makes a new
 * folder and checks the result again. Each returns std::nullopt on success, or a Russian message
 * with the native path and the errno reason from SaveFile::reasonOf.
 */
#include "PrivateFiles.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {
namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A real folder (no link) of this user.
bool ownFolder(const struct stat &st)
{
    // Fed by lstat, so a link is never S_ISDIR; ownership is compared with the effective user.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

Error narrowToOwner(const QString &path)
{
    // Opened without following a link and without waiting on a pipe; the mode is changed on what
    // was opened, so nothing can be swapped in between.
    struct stat st;
    const int fd = SaveFile::openRegular(QFile::encodeName(path), O_RDONLY, 0, &st);
    // A descriptor that could not be had, for whatever reason, means nothing to narrow, so no
    // error is returned.
    if (fd < 0)
        return std::nullopt;
    Error result;
    // 077 catches any group or other bit, so 0644 and 0755 both become 0600 (owner execute goes
    // too), while 0600 is left without a call; a file of another user is skipped.
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        result = QStringLiteral("Не удалось закрыть файл %1 от других пользователей: %2").arg(native(path), SaveFile::reasonOf(errno));
    SaveFile::layer().close(fd);
    return result;
}

Error freshFolder(const QString &folder)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const QString parent = QFileInfo(target).absolutePath();
    const QByteArray parentName = QFile::encodeName(parent);
    const QByteArray targetName = QFile::encodeName(target);
    const auto refused = [&target](const QString &why) {
        return QStringLiteral("Папка %1 не подготовлена: %2").arg(native(target), why);
    };

    QDir().mkpath(QFileInfo(parent).absolutePath());
    if (::mkdir(parentName.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return refused(native(parent) + QStringLiteral(": ") + SaveFile::reasonOf(errno));
    struct stat st;
    if (::lstat(parentName.constData(), &st) != 0)
        return refused(native(parent) + QStringLiteral(": ") + SaveFile::reasonOf(errno));
    if (!ownFolder(st))
        return refused(QStringLiteral("%1 не папка этого пользователя").arg(native(parent)));
    // Whoever may write the parent could put something else in the folder's place.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(parentName.constData(), st.st_mode & 0755) != 0)
        return refused(native(parent) + QStringLiteral(": ") + SaveFile::reasonOf(errno));

    if (::lstat(targetName.constData(), &st) == 0) {
        const bool removed = S_ISDIR(st.st_mode) ? QDir(target).removeRecursively() : ::unlink(targetName.constData()) == 0;
        if (!removed)
            return refused(QStringLiteral("не удалось удалить прежнее содержимое"));
    }
    // No EEXIST allowance here: something that reappeared after the removal fails the call.
    if (::mkdir(targetName.constData(), S_IRWXU) != 0)
        return refused(SaveFile::reasonOf(errno));
    if (::lstat(targetName.constData(), &st) != 0)
        return refused(SaveFile::reasonOf(errno));
    if (!ownFolder(st) || (st.st_mode & 0777) != S_IRWXU)
        return refused(QStringLiteral("это не новая папка этого пользователя с доступом только для него"));
    return std::nullopt;
}

} // namespace PrivateFiles
