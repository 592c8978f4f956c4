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

CreateResult createNew(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int why = errno;
        if (why == EEXIST)
            return {Created::Exists, std::nullopt};
        if (why == EOPNOTSUPP || why == EINVAL || why == ENOSYS) {
            // No exclusive create here: the plain write, unless something is there already.
            if (QFileInfo::exists(path))
                return {Created::Exists, std::nullopt};
            return {Created::Yes, write(path, bytes)};
        }
        return {Created::Exists, failure(path, QString::fromLocal8Bit(std::strerror(why)))};
    }
    qsizetype done = 0;
    int why = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            why = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (why == 0 && ::fsync(fd) != 0)
        why = errno;
    if (::close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0) {
        // A half-written file would stand in the way of the next try.
        QFile::remove(path);
        return {Created::Exists, failure(path, QString::fromLocal8Bit(std::strerror(why)))};
    }
    return {Created::Yes, std::nullopt};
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
