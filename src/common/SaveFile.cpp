#include "SaveFile.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFile {

int FileLayer::open(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

ssize_t FileLayer::read(int fd, void *data, size_t size)
{
    return ::read(fd, data, size);
}

ssize_t FileLayer::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

off_t FileLayer::seek(int fd, off_t offset, int whence)
{
    return ::lseek(fd, offset, whence);
}

int FileLayer::truncate(int fd, off_t size)
{
    return ::ftruncate(fd, size);
}

int FileLayer::sync(int fd)
{
    return ::fsync(fd);
}

int FileLayer::syncFileSystem(int fd)
{
    return ::syncfs(fd);
}

int FileLayer::close(int fd)
{
    return ::close(fd);
}

int FileLayer::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileLayer::link(const char *from, const char *to)
{
    return ::link(from, to);
}

int FileLayer::unlink(const char *path)
{
    return ::unlink(path);
}

namespace {

FileLayer *g_installed = nullptr;

FileLayer &sys()
{
    static FileLayer plain;
    return g_installed ? *g_installed : plain;
}

QString failure(const QString &path, const QString &why)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(QDir::toNativeSeparators(path), why);
}

// Makes a change of the folder's entries (a rename, a new link, a removal) durable. A folder
// that cannot be synced (some network mounts refuse it) keeps whatever its file system
// guarantees: the file itself was already synced, and reporting a failure now would say the
// old file stayed when it did not.
void syncParent(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const int fd = sys().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    sys().sync(fd);
    sys().close(fd);
}

// Writes bytes at the start of the open file, cuts it to their length and syncs it.
int overwrite(int fd, const QByteArray &bytes)
{
    if (sys().seek(fd, 0, SEEK_SET) < 0)
        return errno;
    if (const int err = writeAll(fd, bytes.constData(), bytes.size()))
        return err;
    if (sys().truncate(fd, off_t(bytes.size())) != 0 || sys().sync(fd) != 0)
        return errno;
    return 0;
}

// A folder that lets the file be written but not replaced (cloud-synced folders) answers the
// temporary file or the rename with one of these.
bool refusedByFolder(int err)
{
    return err == EACCES || err == EPERM || err == EBUSY || err == EXDEV || err == EOPNOTSUPP || err == ENOSYS;
}

// The fallback: the file itself is overwritten. Its old bytes are read first and written back
// when the new ones do not fit, so a failure still leaves the old file.
Error writeInPlace(const QString &path, const QByteArray &target, const QByteArray &bytes, bool existed, Access access)
{
    const int fd = openRegular(target, O_RDWR | O_CREAT, access == Access::OwnerOnly ? 0600 : 0666);
    if (fd < 0)
        return failure(path, reasonOf(errno));
    if (access == Access::OwnerOnly && ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        sys().close(fd);
        return failure(path, QStringLiteral("не удалось закрыть доступ к файлу для других пользователей (%1)").arg(reasonOf(err)));
    }
    QByteArray old;
    int err = RegularFile::readAll(fd, old);
    if (err == 0)
        err = overwrite(fd, bytes);
    if (err == 0) {
        if (sys().close(fd) != 0)
            return failure(path, reasonOf(errno));
        return std::nullopt;
    }
    const bool restored = existed ? overwrite(fd, old) == 0 : true;
    sys().close(fd);
    if (!existed)
        sys().unlink(target.constData());
    QString why = reasonOf(err);
    if (!restored)
        why += QStringLiteral("; прежнее содержимое файла восстановить не удалось");
    return failure(path, why);
}

} // namespace

// All bytes or the errno of the write that stopped; a short write is followed by another, which
// then tells why (a full disk answers the second one with ENOSPC).
int openRegular(const QByteArray &path, int flags, mode_t mode, struct stat *status)
{
    const int fd = sys().open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ENXIO) // a pipe nobody reads, opened for writing
            errno = NotARegularFile;
        return -1;
    }
    struct stat st;
    const int err = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : NotARegularFile;
    if (err != 0) {
        sys().close(fd);
        errno = err;
        return -1;
    }
    if (status)
        *status = st;
    return fd;
}

int writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = sys().write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        size -= n;
    }
    return 0;
}


QString reasonOf(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Недостаточно места на диске");
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет доступа");
    case EROFS:
        return QStringLiteral("Диск доступен только для чтения");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Папка или файл не найдены");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case ELOOP:
        return QStringLiteral("Вместо файла стоит символическая ссылка");
    case NotARegularFile:
        return QStringLiteral("Это не обычный файл (папка, канал или устройство)");
    case EFBIG:
        return QStringLiteral("Файл слишком велик");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

// Opens a new temporary file next to target; errno tells why when it answers -1.
int openTemp(const QByteArray &target, QByteArray &temp, mode_t mode)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = sys().open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

// Writes, syncs and closes fd; answers 0 or the errno of the first failure. The file is
// removed on failure.
int finishTemp(int fd, const QByteArray &temp, const QByteArray &bytes)
{
    int err = writeAll(fd, bytes.constData(), bytes.size());
    if (err == 0 && sys().sync(fd) != 0)
        err = errno;
    if (sys().close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        sys().unlink(temp.constData());
    return err;
}

} // namespace

Error write(const QString &path, const QByteArray &bytes, Access access)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat old;
    const bool existed = ::lstat(target.constData(), &old) == 0;
    // The file is replaced, never what a link points to nor a pipe or device standing in its place.
    if (existed && !S_ISREG(old.st_mode))
        return failure(path, reasonOf(S_ISLNK(old.st_mode) ? ELOOP : NotARegularFile));

    QByteArray temp;
    const int fd = openTemp(target, temp, access == Access::OwnerOnly ? 0600 : 0666);
    if (fd < 0) {
        const int err = errno;
        if (refusedByFolder(err))
            return writeInPlace(path, target, bytes, existed, access);
        return failure(path, reasonOf(err));
    }
    if (access == Access::OwnerOnly)
        ::fchmod(fd, 0600); // made so already; whatever the umask added is gone
    else if (existed)
        ::fchmod(fd, old.st_mode & 07777);

    int err = finishTemp(fd, temp, bytes);
    if (err != 0)
        return failure(path, reasonOf(err));
    if (sys().rename(temp.constData(), target.constData()) != 0) {
        err = errno;
        sys().unlink(temp.constData());
        if (refusedByFolder(err))
            return writeInPlace(path, target, bytes, existed, access);
        return failure(path, reasonOf(err));
    }
    syncParent(target);
    return std::nullopt;
}

Error append(const QString &path, const QByteArray &bytes, bool mustExist)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat st;
    const bool existed = ::lstat(target.constData(), &st) == 0;
    const int fd = openRegular(target, O_RDWR | O_APPEND | (mustExist ? 0 : O_CREAT), 0666);
    if (fd < 0) {
        if (mustExist && errno == ENOENT)
            return failure(path, QStringLiteral("Файл не найден"));
        return failure(path, reasonOf(errno));
    }
    const off_t start = sys().seek(fd, 0, SEEK_END);
    int err = start < 0 ? errno : 0;
    // Appends are lines: after a last line without its end, the new one would run into it.
    QByteArray joined;
    if (err == 0 && start > 0) {
        char last = 0;
        const ssize_t got = sys().seek(fd, start - 1, SEEK_SET) < 0 ? -1 : sys().read(fd, &last, 1);
        if (got != 1)
            err = got < 0 ? errno : EIO;
        else if (last != '\n' && last != '\r')
            joined = "\r\n" + bytes;
    }
    const QByteArray &out = joined.isEmpty() ? bytes : joined;
    if (err == 0)
        err = writeAll(fd, out.constData(), out.size());
    if (err == 0 && sys().sync(fd) != 0)
        err = errno;
    if (err != 0) {
        // No torn line stays behind.
        if (start >= 0)
            sys().truncate(fd, start);
        sys().close(fd);
        return failure(path, reasonOf(err));
    }
    if (sys().close(fd) != 0)
        return failure(path, reasonOf(errno));
    if (!existed)
        syncParent(target);
    return std::nullopt;
}

CreateResult createNew(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // The whole file is made aside and linked in under its name: the link either makes the name
    // or finds it taken, so no one ever sees the file without its contents.
    QByteArray temp;
    const int tempFd = openTemp(name, temp, 0666);
    if (tempFd >= 0) {
        const int err = finishTemp(tempFd, temp, bytes);
        if (err != 0)
            return {Created::Exists, failure(path, reasonOf(err))};
        const int linked = sys().link(temp.constData(), name.constData());
        const int why = linked == 0 ? 0 : errno;
        sys().unlink(temp.constData());
        if (linked == 0) {
            syncParent(name);
            return {Created::Yes, std::nullopt};
        }
        if (why == EEXIST)
            return {Created::Exists, std::nullopt};
        if (!refusedByFolder(why) && why != EMLINK)
            return {Created::Exists, failure(path, reasonOf(why))};
        // A folder without hard links: the exclusive create below.
    }
    const int fd = sys().open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int why = errno;
        if (why == EEXIST)
            return {Created::Exists, std::nullopt};
        if (why == EOPNOTSUPP || why == EINVAL || why == ENOSYS) {
            // No exclusive create here: the plain write, unless something is there already.
            struct stat st;
            if (::lstat(name.constData(), &st) == 0)
                return {Created::Exists, std::nullopt};
            return {Created::Yes, write(path, bytes)};
        }
        return {Created::Exists, failure(path, reasonOf(why))};
    }
    int why = writeAll(fd, bytes.constData(), bytes.size());
    if (why == 0 && sys().sync(fd) != 0)
        why = errno;
    if (sys().close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0) {
        // A half-written file would stand in the way of the next try.
        sys().unlink(name.constData());
        return {Created::Exists, failure(path, reasonOf(why))};
    }
    syncParent(name);
    return {Created::Yes, std::nullopt};
}

Error remove(const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    if (sys().unlink(target.constData()) == 0) {
        syncParent(target);
        return std::nullopt;
    }
    if (errno == ENOENT)
        return std::nullopt;
    return QStringLiteral("Не удалось удалить файл %1: %2").arg(QDir::toNativeSeparators(path), reasonOf(errno));
}

FileLayer &layer()
{
    return sys();
}

ScopedFileLayer::ScopedFileLayer(FileLayer &layer)
    : m_previous(g_installed)
{
    g_installed = &layer;
}

ScopedFileLayer::~ScopedFileLayer()
{
    g_installed = m_previous;
}

Error writeUnsynced(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const int fd = sys().open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(path, reasonOf(errno));
    int err = writeAll(fd, bytes.constData(), bytes.size());
    if (sys().close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return failure(path, reasonOf(err));
    return std::nullopt;
}

Error syncFolder(const QString &folder)
{
    const int fd = sys().open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return failure(folder, reasonOf(errno));
    // One flush of the file system instead of one per file; then the folder's own entries.
    int err = sys().syncFileSystem(fd) == 0 && sys().sync(fd) == 0 ? 0 : errno;
    if (sys().close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return failure(folder, reasonOf(err));
    return std::nullopt;
}

} // namespace SaveFile
