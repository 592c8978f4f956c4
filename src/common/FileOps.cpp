#include "FileOps.h"

#include "Cp1251.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOps {
namespace {

QString stripSlash(QString p)
{
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

bool copyOneFile(const QString &from, const QString &to)
{
    if (QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath() && QFileInfo::exists(to))
        return true;
    if (QFileInfo::exists(to) && !QFile::remove(to))
        return false;
    const FileCopied c = copyFile(QFile::encodeName(from), QFile::encodeName(to), true);
    return !c.notRegular && !c.error;
}

bool copyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    // Never copy a folder into itself (a copy of the data folder into its own sub-folder).
    const QString fromCanon = QFileInfo(from).canonicalFilePath();
    const QString toCanon = QFileInfo(to).canonicalFilePath();
    if (toCanon == fromCanon || toCanon.startsWith(fromCanon + QLatin1Char('/')))
        return false;
    bool ok = true;
    const QDir dir(from);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        ok = (e.isDir() ? copyFolder(e.filePath(), target) : copyOneFile(e.filePath(), target)) && ok;
    }
    return ok;
}

} // namespace

bool CopyFiles(const QString &sourceIn, const QString &destIn)
{
    const QString source = stripSlash(sourceIn);
    const QString dest = stripSlash(destIn);
    if (source.isEmpty() || dest.isEmpty())
        return false;
    const QFileInfo src(source);
    const QString name = src.fileName();
    if (name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'))) {
        QDir dir = src.dir();
        if (!dir.exists() || !QDir().mkpath(dest))
            return false;
        const QString mask = name == QLatin1String("*.*") ? QStringLiteral("*") : name;
        bool ok = true;
        const auto entries = dir.entryInfoList({mask}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo &e : entries) {
            const QString target = dest + QLatin1Char('/') + e.fileName();
            ok = (e.isDir() ? copyFolder(e.filePath(), target) : copyOneFile(e.filePath(), target)) && ok;
        }
        return ok;
    }
    if (!src.exists())
        return false;
    const QFileInfo dst(dest);
    if (src.isDir())
        return copyFolder(source, dst.isDir() ? dest + QLatin1Char('/') + name : dest);
    if (dst.isDir())
        return copyOneFile(source, dest + QLatin1Char('/') + name);
    if (!QDir().mkpath(dst.absolutePath()))
        return false;
    return copyOneFile(source, dest);
}

namespace {

// Every entry under folder, by stored names and never through a link: a folder after its
// contents, so they can be removed in this order.
void collect(const QByteArray &folder, std::vector<std::pair<QByteArray, bool>> *out)
{
    std::vector<Entry> entries;
    if (!listEntries(folder, &entries))
        return;
    for (const Entry &e : entries) {
        const QByteArray path = folder + '/' + e.name;
        if (e.kind == EntryKind::Folder)
            collect(path, out);
        out->emplace_back(path, e.kind == EntryKind::Folder);
    }
}

bool deletable(const QString &folder)
{
    return !folder.isEmpty() && !QDir::isRelativePath(folder) && !QDir(folder).isRoot()
           && QDir::cleanPath(folder) != QLatin1String("/") && QFileInfo(folder).isDir()
           && !QFileInfo(folder).isSymLink();
}

} // namespace

bool DeleteFolder(const QString &folderIn)
{
    return DeleteFolder(folderIn, Progress());
}

bool DeleteFolder(const QString &folderIn, const Progress &progress)
{
    const QString folder = stripSlash(folderIn);
    if (!deletable(folder))
        return false;
    // By the names as stored: a name in another encoding than the system's goes too.
    const QByteArray raw = QFile::encodeName(QDir::cleanPath(folder));
    std::vector<std::pair<QByteArray, bool>> entries;
    collect(raw, &entries);
    entries.emplace_back(raw, true);
    const int total = int(entries.size());
    int done = 0;
    bool ok = true;
    report(progress, 0, total);
    for (const auto &[path, isFolder] : entries) {
        bool removed = isFolder ? ::rmdir(path.constData()) == 0 : ::unlink(path.constData()) == 0;
        if (!removed && errno == ENOENT)
            removed = true; // gone meanwhile
        ok = removed && ok;
        report(progress, ++done, total);
    }
    struct stat st;
    return ok && ::lstat(raw.constData(), &st) != 0;
}

bool IsFolderEmpty(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

int countEntries(const QString &folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return 0;
    return int(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

bool listEntries(const QByteArray &folder, std::vector<Entry> *entries, bool followLink)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
    entries->clear();
    for (;;) {
        errno = 0;
        const dirent *d = ::readdir(dir);
        if (!d)
            break;
        const QByteArray name(d->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            // Some file systems do not say in the listing.
            struct stat st;
            if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
        }
        entries->push_back({name, type == DT_REG ? EntryKind::File : type == DT_DIR ? EntryKind::Folder : EntryKind::Other});
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    return err == 0;
}

QString displayName(const QByteArray &name)
{
    const QString utf8 = QString::fromUtf8(name);
    if (utf8.toUtf8() == name)
        return utf8;
    return Cp1251::decode(name);
}

int openRegular(const QByteArray &path, qint64 *size, int *mode, bool *notRegular)
{
    struct stat st;
    const int fd = SaveFile::openRegular(path, O_RDONLY, 0, &st);
    // A link, pipe or device is left out, not a failure.
    *notRegular = fd < 0 && (errno == ELOOP || errno == SaveFile::NotARegularFile);
    if (fd < 0)
        return -1;
    // Reads from a regular file never wait; the flag set to pass a pipe by is dropped.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = qint64(st.st_size);
    if (mode)
        *mode = int(st.st_mode & 07777);
    return fd;
}

qint64 readUpTo(int fd, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = SaveFile::layer().read(fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void closeFile(int fd)
{
    SaveFile::layer().close(fd);
}

namespace {

QString writeFailure(const QByteArray &path, int err)
{
    return QStringLiteral("Не удалось записать файл %1: %2")
        .arg(QDir::toNativeSeparators(displayName(path)), SaveFile::reasonOf(err));
}

QString readFailure(const QByteArray &path, int err)
{
    return QStringLiteral("Не удалось прочитать файл %1: %2")
        .arg(QDir::toNativeSeparators(displayName(path)), SaveFile::reasonOf(err));
}

// Writes what `next` gives (an empty chunk ends it) into the new file `to`.
template <typename Next>
Error writeNewFrom(const QByteArray &to, int mode, bool sync, Next next)
{
    SaveFile::FileLayer &io = SaveFile::layer();
    const int fd = io.open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return writeFailure(to, errno);
    Error e;
    int err = 0;
    for (;;) {
        QByteArrayView chunk;
        if (Error failed = next(&chunk)) {
            e = failed;
            break;
        }
        if (chunk.isEmpty())
            break;
        if ((err = SaveFile::writeAll(fd, chunk.data(), chunk.size())) != 0)
            break;
    }
    if (!e && err == 0 && sync && io.sync(fd) != 0)
        err = errno;
    if (io.close(fd) != 0 && !e && err == 0)
        err = errno;
    if (!e && err != 0)
        e = writeFailure(to, err);
    if (e)
        io.unlink(to.constData());
    return e;
}

} // namespace

Error writeNew(const QByteArray &to, const QByteArray &bytes, int mode, bool sync)
{
    bool given = false;
    return writeNewFrom(to, mode, sync, [&](QByteArrayView *chunk) -> Error {
        *chunk = given ? QByteArrayView() : QByteArrayView(bytes);
        given = true;
        return std::nullopt;
    });
}

FileCopied copyFile(const QByteArray &from, const QByteArray &to, bool sync)
{
    FileCopied r;
    qint64 size = 0;
    int mode = 0644;
    const int in = openRegular(from, &size, &mode, &r.notRegular);
    if (in < 0) {
        if (!r.notRegular)
            r.error = readFailure(from, errno);
        return r;
    }
    QByteArray buffer(qsizetype(1) << 18, Qt::Uninitialized);
    // The owner may always write the copy: it is theirs to replace or delete.
    r.error = writeNewFrom(to, (mode & 0777) | 0600, sync, [&](QByteArrayView *chunk) -> Error {
        const qint64 n = readUpTo(in, buffer.data(), buffer.size());
        if (n < 0)
            return readFailure(from, errno);
        *chunk = QByteArrayView(buffer.constData(), n);
        return std::nullopt;
    });
    closeFile(in);
    return r;
}

} // namespace FileOps
