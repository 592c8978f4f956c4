#include "SaveFile.h"

#include "Folder.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFile {

int FileLayer::openAt(int dir, const char *name, int flags, mode_t mode)
{
    return ::openat(dir, name, flags, mode);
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

int FileLayer::renameAt(int fromDir, const char *from, int toDir, const char *to)
{
    return ::renameat(fromDir, from, toDir, to);
}

int FileLayer::linkAt(int fromDir, const char *from, int toDir, const char *to)
{
    return ::linkat(fromDir, from, toDir, to, 0);
}

int FileLayer::unlinkAt(int dir, const char *name, int flags)
{
    return ::unlinkat(dir, name, flags);
}

int FileLayer::makeFolderAt(int dir, const char *name, mode_t mode)
{
    return ::mkdirat(dir, name, mode);
}

QByteArray FileLayer::pathOf(int dir, const char *name)
{
    if (dir == AT_FDCWD || (name && name[0] == '/'))
        return QByteArray(name);
    QByteArray folder(4096, '\0');
    const ssize_t n = ::readlink(("/proc/self/fd/" + QByteArray::number(dir)).constData(), folder.data(), size_t(folder.size()));
    folder.truncate(n > 0 ? n : 0);
    return folder + '/' + name;
}

namespace {

// Read by threads that write in the background (the start-up archive, the tidy-up) as well.
std::atomic<FileLayer *> g_installed = nullptr;

FileLayer &sys()
{
    static FileLayer plain;
    FileLayer *installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : plain;
}

QString failure(const QString &shown, const QString &why)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(shown, why);
}

QString failure(const Folder &folder, const QByteArray &name, const QString &why)
{
    return failure(folder.displayPathOf(name), why);
}

// A file given by its path: its folder, entered without following a link on the way, and its name.
struct Place
{
    Folder folder;
    QByteArray name;
    QString shown;
    Folder::Failure why; // when the folder could not be opened
};

Place placeOf(const QString &path)
{
    Place p;
    p.shown = QDir::toNativeSeparators(path);
    p.folder = Folder::openParent(path, &p.name, &p.why);
    return p;
}

// Makes a change of the folder's entries (a rename, a new link, a removal) durable. A folder
// that cannot be synced (some network mounts refuse it) keeps whatever its file system
// guarantees: the file itself was already synced, and reporting a failure now would say the
// old file stayed when it did not.
void syncParent(const Folder &folder)
{
    folder.sync();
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

// Opens a new temporary file next to name; errno tells why when it answers -1.
int openTemp(const Folder &folder, const QByteArray &name, QByteArray &temp, mode_t mode)
{
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = sys().openAt(folder.fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

// Writes, syncs and closes fd; answers 0 or the errno of the first failure. The file is
// removed on failure.
int finishTemp(const Folder &folder, int fd, const QByteArray &temp, const QByteArray &bytes)
{
    int err = writeAll(fd, bytes.constData(), bytes.size());
    if (err == 0 && sys().sync(fd) != 0)
        err = errno;
    if (sys().close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        folder.removeFile(temp);
    return err;
}

// The side file of a write in place, the name of the file it stands beside, and the line that
// ends it when it is whole.
QByteArray pendingName(const QByteArray &name)
{
    return '.' + name + ".pending";
}

QByteArray nameOfPending(const QByteArray &side)
{
    return side.mid(1, side.size() - 1 - qsizetype(sizeof(".pending") - 1));
}

} // namespace

bool isPendingSide(const QByteArray &name)
{
    return name.startsWith('.') && name.endsWith(".pending");
}

namespace {

QByteArray pendingTrailer(const QByteArray &bytes)
{
    return "\ndravelin-pending " + QByteArray::number(bytes.size()) + ' '
           + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex() + '\n';
}

// The fallback: the file itself is overwritten. Its old bytes are read whole first (a failed
// read writes nothing) and written back when the new ones do not fit, so a failure still leaves
// the old file.
Error writeInPlace(const Folder &folder, const QByteArray &name, const QByteArray &bytes, bool existed, Access access)
{
    const int fd = folder.openFile(name, O_RDWR | O_CREAT, access == Access::OwnerOnly ? 0600 : 0666);
    if (fd < 0) {
        if (errno == OtherNames)
            return failure(folder, name, reasonOf(OtherNames) + QStringLiteral(", а заменить его новым файлом папка не позволяет; файл не изменён"));
        return failure(folder, name, reasonOf(errno));
    }
    if (access == Access::OwnerOnly && ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        sys().close(fd);
        return failure(folder, name, QStringLiteral("не удалось закрыть доступ к файлу для других пользователей (%1)").arg(reasonOf(err)));
    }
    QByteArray old;
    if (const int err = RegularFile::readAll(fd, old)) {
        sys().close(fd);
        return failure(folder, name, QStringLiteral("%1; прежнее содержимое файла не прочитано, файл не изменён").arg(reasonOf(err)));
    }
    // The new bytes wait beside the file while it is overwritten, where the folder lets a file be
    // made: a run killed in the middle leaves them for the next start to finish the file with.
    const QByteArray pending = pendingName(name);
    bool kept = false;
    // Readable by its owner alone: it may hold a password.
    if (const int pfd = sys().openAt(folder.fd(), pending.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        pfd >= 0) {
        kept = finishTemp(folder, pfd, pending, bytes + pendingTrailer(bytes)) == 0;
        if (kept)
            syncParent(folder);
    }
    const int err = overwrite(fd, bytes);
    if (kept)
        folder.removeFile(pending);
    if (err == 0) {
        if (sys().close(fd) != 0)
            return failure(folder, name, reasonOf(errno));
        return std::nullopt;
    }
    const bool restored = existed ? overwrite(fd, old) == 0 : true;
    sys().close(fd);
    if (!existed)
        folder.removeFile(name);
    QString why = reasonOf(err);
    if (!restored)
        why += QStringLiteral("; прежнее содержимое файла восстановить не удалось");
    return failure(folder, name, why);
}

} // namespace

int openRegular(const QByteArray &path, int flags, mode_t mode, struct stat *status)
{
    const Place p = placeOf(QFile::decodeName(path));
    if (!p.folder.isOpen()) {
        errno = p.why.error == Folder::LinkInWay ? ELOOP : p.why.error == Folder::NotAFolder ? ENOTDIR : p.why.error;
        return -1;
    }
    return p.folder.openFile(p.name, flags, mode, status);
}

// All bytes or the errno of the write that stopped; a short write is followed by another, which
// then tells why (a full disk answers the second one with ENOSPC).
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
    case OtherNames:
        return QStringLiteral("У файла есть другие имена (жёсткие ссылки), через них программа не пишет");
    case Folder::LinkInWay:
        return QStringLiteral("Вместо папки стоит символическая ссылка");
    case Folder::NotAFolder:
        return QStringLiteral("Вместо папки стоит файл");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

void keepGroup(int fd, gid_t group)
{
    struct stat made;
    if (::fstat(fd, &made) != 0 || made.st_gid == group || ::fchown(fd, uid_t(-1), group) == 0)
        return;
    const mode_t mode = made.st_mode & 07777;
    const mode_t everyone = mode & 07;
    ::fchmod(fd, (mode & ~mode_t(070)) | ((((mode >> 3) & 07) & everyone) << 3));
}

Error write(const Folder &folder, const QByteArray &name, const QByteArray &bytes, Access access)
{
    struct stat old;
    const Folder::Kind kind = folder.kindOf(name, &old);
    const bool existed = kind != Folder::Kind::Missing;
    // The file is replaced, never what a link points to nor a pipe or device standing in its place.
    if (existed && kind != Folder::Kind::File)
        return failure(folder, name, reasonOf(S_ISLNK(old.st_mode) ? ELOOP : NotARegularFile));

    QByteArray temp;
    // Made with no wider permissions than the file it replaces: a reader who opened it meanwhile
    // would keep reading what it gets.
    const mode_t mode = access == Access::OwnerOnly ? 0600 : existed ? old.st_mode & 0777 : 0666;
    const int fd = openTemp(folder, name, temp, mode);
    if (fd < 0) {
        const int err = errno;
        if (refusedByFolder(err))
            return writeInPlace(folder, name, bytes, existed, access);
        return failure(folder, name, reasonOf(err));
    }
    if (access == Access::OwnerOnly)
        ::fchmod(fd, 0600); // made so already; whatever the umask added is gone
    else if (existed) {
        ::fchmod(fd, old.st_mode & 07777);
        keepGroup(fd, old.st_gid);
    }

    int err = finishTemp(folder, fd, temp, bytes);
    if (err != 0)
        return failure(folder, name, reasonOf(err));
    if ((err = folder.rename(temp, folder, name)) != 0) {
        folder.removeFile(temp);
        if (refusedByFolder(err))
            return writeInPlace(folder, name, bytes, existed, access);
        return failure(folder, name, reasonOf(err));
    }
    syncParent(folder);
    return std::nullopt;
}

Error write(const QString &path, const QByteArray &bytes, Access access)
{
    const Place p = placeOf(path);
    if (!p.folder.isOpen())
        return failure(p.shown, p.why.reason());
    return write(p.folder, p.name, bytes, access);
}

namespace {

// The append to a file with other names: its bytes and the new ones become a new file under this
// name, and the other names keep the file as it was.
Error appendAsNewFile(const Folder &folder, const QByteArray &name, const QByteArray &bytes)
{
    Error unread;
    const int fd = RegularFile::openForReading(folder, name, unread);
    if (fd < 0)
        return unread.value_or(failure(folder, name, QStringLiteral("Файл не найден")));
    QByteArray old;
    const int err = RegularFile::readAll(fd, old);
    sys().close(fd);
    if (err != 0)
        return RegularFile::failure(folder.displayPathOf(name), "прочитать", err);
    // Lines after a last line without its end would run into it.
    const bool ended = old.isEmpty() || old.endsWith('\n') || old.endsWith('\r');
    return write(folder, name, ended ? old + bytes : old + "\r\n" + bytes);
}

} // namespace

Error append(const Folder &folder, const QByteArray &name, const QByteArray &bytes, bool mustExist)
{
    const bool existed = folder.exists(name);
    const int fd = folder.openFile(name, O_RDWR | O_APPEND | (mustExist ? 0 : O_CREAT), 0666);
    if (fd < 0) {
        if (errno == OtherNames)
            return appendAsNewFile(folder, name, bytes);
        if (mustExist && errno == ENOENT)
            return failure(folder, name, QStringLiteral("Файл не найден"));
        return failure(folder, name, reasonOf(errno));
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
        return failure(folder, name, reasonOf(err));
    }
    if (sys().close(fd) != 0)
        return failure(folder, name, reasonOf(errno));
    if (!existed)
        syncParent(folder);
    return std::nullopt;
}

Error append(const QString &path, const QByteArray &bytes, bool mustExist)
{
    const Place p = placeOf(path);
    if (!p.folder.isOpen())
        return failure(p.shown, mustExist && p.why.error == ENOENT ? QStringLiteral("Файл не найден") : p.why.reason());
    return append(p.folder, p.name, bytes, mustExist);
}

CreateResult createNew(const Folder &folder, const QByteArray &name, const QByteArray &bytes)
{
    // The whole file is made aside and linked in under its name: the link either makes the name
    // or finds it taken, so no one ever sees the file without its contents.
    QByteArray temp;
    const int tempFd = openTemp(folder, name, temp, 0666);
    if (tempFd >= 0) {
        const int err = finishTemp(folder, tempFd, temp, bytes);
        if (err != 0)
            return {Created::Exists, failure(folder, name, reasonOf(err))};
        const int why = folder.link(temp, folder, name);
        folder.removeFile(temp);
        if (why == 0) {
            syncParent(folder);
            return {Created::Yes, std::nullopt};
        }
        if (why == EEXIST)
            return {Created::Exists, std::nullopt};
        if (!refusedByFolder(why) && why != EMLINK)
            return {Created::Exists, failure(folder, name, reasonOf(why))};
        // A folder without hard links: the exclusive create below.
    }
    const int fd = sys().openAt(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int why = errno;
        if (why == EEXIST)
            return {Created::Exists, std::nullopt};
        if (why == EOPNOTSUPP || why == EINVAL || why == ENOSYS) {
            // No exclusive create here: the plain write, unless something is there already.
            if (folder.exists(name))
                return {Created::Exists, std::nullopt};
            return {Created::Yes, write(folder, name, bytes)};
        }
        return {Created::Exists, failure(folder, name, reasonOf(why))};
    }
    int why = writeAll(fd, bytes.constData(), bytes.size());
    if (why == 0 && sys().sync(fd) != 0)
        why = errno;
    if (sys().close(fd) != 0 && why == 0)
        why = errno;
    if (why != 0) {
        // A half-written file would stand in the way of the next try.
        folder.removeFile(name);
        return {Created::Exists, failure(folder, name, reasonOf(why))};
    }
    syncParent(folder);
    return {Created::Yes, std::nullopt};
}

CreateResult createNew(const QString &path, const QByteArray &bytes)
{
    const Place p = placeOf(path);
    if (!p.folder.isOpen())
        return {Created::Exists, failure(p.shown, p.why.reason())};
    return createNew(p.folder, p.name, bytes);
}

bool isLeftoverTemp(const QByteArray &name)
{
    // "<name>.<number>.tmp", the number a 32-bit one written in base 36 (0-9, a-z), as openTemp
    // makes it: no sign, no leading zero.
    if (!name.endsWith(".tmp"))
        return false;
    const QByteArray rest = name.chopped(4);
    const qsizetype dot = rest.lastIndexOf('.');
    const QByteArray number = dot > 0 ? rest.mid(dot + 1) : QByteArray();
    if (number.isEmpty() || number.size() > 7 || (number.size() > 1 && number.startsWith('0')))
        return false;
    for (const char c : number) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    bool ok = false;
    return number.toULongLong(&ok, 36) <= 0xffffffffULL && ok;
}

std::vector<QByteArray> leftoverTemps(const Folder &folder, const QDateTime &writtenBefore)
{
    std::vector<QByteArray> out;
    std::vector<Folder::Entry> entries;
    if (!folder.list(&entries))
        return out;
    const qint64 before = writtenBefore.isValid() ? writtenBefore.toSecsSinceEpoch() : 0;
    for (const Folder::Entry &e : entries) {
        if (e.kind != Folder::Kind::File || !isLeftoverTemp(e.name))
            continue;
        struct stat st;
        if (before && (folder.kindOf(e.name, &st) != Folder::Kind::File || st.st_mtime >= before))
            continue;
        out.push_back(e.name);
    }
    return out;
}

Error remove(const Folder &folder, const QByteArray &name)
{
    const int err = folder.removeFile(name);
    if (err == 0) {
        syncParent(folder);
        return std::nullopt;
    }
    if (err == ENOENT)
        return std::nullopt;
    return QStringLiteral("Не удалось удалить файл %1: %2").arg(folder.displayPathOf(name), reasonOf(err));
}

Error remove(const QString &path)
{
    const Place p = placeOf(path);
    if (!p.folder.isOpen()) {
        if (p.why.error == ENOENT)
            return std::nullopt;
        return QStringLiteral("Не удалось удалить файл %1: %2").arg(p.shown, p.why.reason());
    }
    return remove(p.folder, p.name);
}

FileLayer &layer()
{
    return sys();
}

ScopedFileLayer::ScopedFileLayer(FileLayer &layer)
    : m_previous(g_installed.exchange(&layer))
{
}

ScopedFileLayer::~ScopedFileLayer()
{
    g_installed.store(m_previous);
}

Error writeUnsynced(const Folder &folder, const QByteArray &name, const QByteArray &bytes)
{
    const int fd = sys().openAt(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(folder, name, reasonOf(errno));
    int err = writeAll(fd, bytes.constData(), bytes.size());
    if (sys().close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        return failure(folder, name, reasonOf(err));
    return std::nullopt;
}

Error writeUnsynced(const QString &path, const QByteArray &bytes)
{
    const Place p = placeOf(path);
    if (!p.folder.isOpen())
        return failure(p.shown, p.why.reason());
    return writeUnsynced(p.folder, p.name, bytes);
}

Error syncFolder(const Folder &folder)
{
    // One flush of the file system instead of one per file; then the folder's own entries.
    const int err = sys().syncFileSystem(folder.fd()) == 0 && sys().sync(folder.fd()) == 0 ? 0 : errno;
    if (err != 0)
        return failure(folder.displayPath(), reasonOf(err));
    return std::nullopt;
}

Error syncFolder(const QString &path)
{
    Folder::Failure why;
    const Folder folder = Folder::open(path, &why);
    if (!folder.isOpen())
        return failure(QDir::toNativeSeparators(path), why.reason());
    return syncFolder(folder);
}

Error finishPending(const QString &folderPath)
{
    const Folder folder = Folder::open(folderPath);
    std::vector<Folder::Entry> entries;
    if (!folder.isOpen() || !folder.list(&entries))
        return std::nullopt;
    QStringList failures;
    for (const Folder::Entry &e : entries) {
        if (e.kind != Folder::Kind::File || !isPendingSide(e.name))
            continue;
        const QByteArray name = nameOfPending(e.name);
        Error unread;
        qint64 size = 0;
        QByteArray bytes;
        const int fd = RegularFile::openForReading(folder, e.name, unread, &size);
        const int err = fd < 0 ? EIO : RegularFile::readAll(fd, bytes);
        if (fd >= 0)
            sys().close(fd);
        // Whole only with its last line: a side file cut short was made before the file changed.
        const qsizetype cut = bytes.lastIndexOf("\ndravelin-pending ");
        const QByteArray content = cut < 0 ? QByteArray() : bytes.left(cut);
        const bool whole = err == 0 && cut >= 0 && bytes.mid(cut) == pendingTrailer(content);
        if (whole && !name.isEmpty() && !name.contains('/') && folder.kindOf(name) == Folder::Kind::File) {
            if (Error e2 = write(folder, name, content)) {
                failures.append(*e2);
                continue;
            }
        }
        folder.removeFile(e.name);
    }
    if (failures.isEmpty())
        return std::nullopt;
    return failures.join(QLatin1Char('\r'));
}

} // namespace SaveFile
