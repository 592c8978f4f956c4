#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SaveFile {
namespace {

QString failure(const QString &path, const QString &why)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), why);
}

Error writeDirect(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure(path, file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failure(path, file.errorString());
    return std::nullopt;
}

} // namespace

namespace {

// The file readable and writable by its owner alone before any byte goes in: the replacement
// takes the permissions of the file it replaces. A missing file is made empty with them; it goes
// again when the write fails.
Error restrictToOwner(const QString &path, bool *made)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    *made = false;
    if (!QFileInfo::exists(path)) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return failure(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        *made = true;
    }
    if ((QFile::permissions(path) & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0
        && !QFile::setPermissions(path, owner))
        return failure(path, QStringLiteral("не удалось закрыть доступ к файлу для других пользователей"));
    return std::nullopt;
}

} // namespace

Error write(const QString &path, const QByteArray &bytes, Access access)
{
    if (access == Access::OwnerOnly) {
        bool made = false;
        if (Error e = restrictToOwner(path, &made))
            return e;
        Error written = write(path, bytes);
        if (written && made)
            QFile::remove(path);
        return written;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return failure(path, why);
    }
    if (file.commit())
        return std::nullopt;
    // The temporary file was written but could not take the file's place: write in place.
    if (QFileInfo(path).dir().exists())
        return writeDirect(path, bytes);
    return failure(path, file.errorString());
}

Error append(const QString &path, const QByteArray &bytes, bool mustExist)
{
    if (mustExist && !QFileInfo::exists(path))
        return failure(path, QStringLiteral("файл не найден"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure(path, file.errorString());
    return std::nullopt;
}

Error remove(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return std::nullopt;
    return QStringLiteral("Не удалось удалить файл %1: %2")
        .arg(QDir::toNativeSeparators(path), file.errorString());
}

} // namespace SaveFile
