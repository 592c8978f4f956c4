#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

Error write(const QString &path, const QByteArray &bytes)
{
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

Error writeUnsynced(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure(path, file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failure(path, file.errorString());
    return std::nullopt;
}

Error syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure(folder, QString::fromLocal8Bit(std::strerror(errno)));
    // One flush of the file system instead of one per file; then the folder's entries.
    const bool ok = ::syncfs(fd) == 0 && ::fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    if (!ok)
        return failure(folder, QString::fromLocal8Bit(std::strerror(why)));
    return std::nullopt;
}

} // namespace SaveFile
