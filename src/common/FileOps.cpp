#include "FileOps.h"

#include "Cp1251.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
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

bool sameEntry(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies name of from over whatever file to holds under that name.
bool copyOneFile(const Folder &from, const QByteArray &name, const Folder &to, const QByteArray &toName)
{
    struct stat src, dst;
    if (from.kindOf(name, &src) != EntryKind::File)
        return false;
    const EntryKind there = to.kindOf(toName, &dst);
    if (there == EntryKind::File && sameEntry(src, dst))
        return true;
    if (there == EntryKind::Missing) {
        const FileCopied c = copyFile(from, name, to, toName, true);
        return !c.notRegular && !c.error;
    }
    if (there != EntryKind::File)
        return false;
    // An existing file is replaced in one step: a copy cut short never leaves it missing or torn.
    const QByteArray temp = '.' + toName + ".copy";
    to.removeFile(temp);
    const FileCopied c = copyFile(from, name, to, temp, true);
    if (c.notRegular || c.error || to.rename(temp, to, toName) != 0) {
        to.removeFile(temp);
        return false;
    }
    to.sync();
    return true;
}

// Copies the folder `from` with everything in it into the existing folder `to`; never into itself
// (a copy of the data folder into its own sub-folder).
bool copyFolderInto(const Folder &from, const Folder &to, const struct stat &top)
{
    std::vector<Entry> entries;
    if (!from.list(&entries))
        return false;
    bool ok = true;
    for (const Entry &e : entries) {
        if (e.kind == EntryKind::File) {
            ok = copyOneFile(from, e.name, to, e.name) && ok;
        } else if (e.kind == EntryKind::Folder) {
            Folder::Failure why;
            const Folder sub = from.enter(e.name, &why);
            struct stat st;
            if (!sub.isOpen() && (why.error == Folder::LinkInWay || why.error == Folder::NotAFolder))
                continue; // no folder any more
            if (!sub.isOpen() || ::fstat(sub.fd(), &st) != 0) {
                ok = false;
                continue;
            }
            if (sameEntry(st, top))
                continue;
            int made = 0;
            const Folder target = makeFolderLike(to, e.name, st, &made);
            ok = (made == 0 || made == EEXIST) && target.isOpen() && copyFolderInto(sub, target, top) && ok;
        }
    }
    return ok;
}

bool copyFolder(const Folder &from, const QString &to)
{
    struct stat self;
    if (::fstat(from.fd(), &self) != 0)
        return false;
    // A folder made for the copy gets the permissions of the folder copied; one already there
    // keeps its own.
    QByteArray name;
    const QString clean = QDir::cleanPath(to);
    const Folder parent = Folder::make(QFile::decodeName(Folder::parentOf(clean, &name)));
    int made = 0;
    const Folder target = parent.isOpen() && !name.isEmpty() ? makeFolderLike(parent, name, self, &made) : Folder::make(clean);
    struct stat top;
    if (!target.isOpen() || ::fstat(target.fd(), &top) != 0 || sameEntry(self, top))
        return false;
    return copyFolderInto(from, target, top);
}

} // namespace

bool CopyFiles(const QString &sourceIn, const QString &destIn)
{
    const QString source = stripSlash(sourceIn);
    const QString dest = stripSlash(destIn);
    if (source.isEmpty() || dest.isEmpty())
        return false;
    QByteArray name;
    const Folder from = Folder::openParent(source, &name);
    if (!from.isOpen())
        return false;
    if (name.contains('*') || name.contains('?')) {
        const Folder to = Folder::make(dest);
        if (!to.isOpen())
            return false;
        const QString mask = name == "*.*" ? QStringLiteral("*") : QFile::decodeName(name);
        const QRegularExpression anchored(QRegularExpression::wildcardToRegularExpression(mask));
        std::vector<Entry> entries;
        if (!from.list(&entries))
            return false;
        struct stat top;
        if (::fstat(to.fd(), &top) != 0)
            return false;
        bool ok = true;
        for (const Entry &e : entries) {
            if (!anchored.match(QFile::decodeName(e.name)).hasMatch())
                continue;
            if (e.kind == EntryKind::File) {
                ok = copyOneFile(from, e.name, to, e.name) && ok;
            } else if (e.kind == EntryKind::Folder) {
                const Folder sub = from.enter(e.name);
                ok = sub.isOpen() && copyFolder(sub, dest + QLatin1Char('/') + QFile::decodeName(e.name)) && ok;
            }
        }
        return ok;
    }
    const EntryKind kind = from.kindOf(name);
    QByteArray destName;
    const Folder destParent = Folder::openParent(dest, &destName);
    const bool destIsFolder = destParent.isOpen() && destParent.kindOf(destName) == EntryKind::Folder;
    if (kind == EntryKind::Folder) {
        const Folder sub = from.enter(name);
        return sub.isOpen() && copyFolder(sub, destIsFolder ? dest + QLatin1Char('/') + QFile::decodeName(name) : dest);
    }
    if (kind != EntryKind::File)
        return false;
    if (destIsFolder) {
        const Folder to = destParent.enter(destName);
        return to.isOpen() && copyOneFile(from, name, to, name);
    }
    const Folder to = Folder::make(QFileInfo(dest).absolutePath());
    return to.isOpen() && copyOneFile(from, name, to, destName);
}

bool DeleteFolder(const QString &folderIn)
{
    return DeleteFolder(folderIn, Progress());
}

bool DeleteFolder(const QString &folderIn, const Progress &progress)
{
    const QString folder = QDir::cleanPath(stripSlash(folderIn));
    if (folder.isEmpty() || QDir::isRelativePath(folder) || folder == QLatin1String("/"))
        return false;
    QByteArray name;
    const Folder parent = Folder::openParent(folder, &name);
    if (!parent.isOpen() || parent.kindOf(name) != EntryKind::Folder)
        return false;
    // By the names as stored: a name in another encoding than the system's goes too.
    return parent.removeTree(name, progress) == 0;
}

int renameFolder(const QString &from, const QString &to)
{
    QByteArray fromName, toName;
    Folder::Failure why;
    const Folder fromParent = Folder::openParent(QDir::cleanPath(from), &fromName, &why);
    if (!fromParent.isOpen())
        return why.error;
    const Folder toParent = Folder::openParent(QDir::cleanPath(to), &toName, &why);
    if (!toParent.isOpen())
        return why.error;
    switch (fromParent.kindOf(fromName)) {
    case EntryKind::Folder:
        return fromParent.rename(fromName, toParent, toName);
    case EntryKind::Missing:
        return ENOENT;
    default:
        return Folder::NotAFolder;
    }
}

bool IsFolderEmpty(const QString &path)
{
    const Folder folder = Folder::open(path);
    std::vector<Entry> entries;
    return folder.isOpen() && folder.list(&entries) && entries.empty();
}

int countEntries(const QString &path)
{
    const Folder folder = Folder::open(path);
    std::vector<Entry> entries;
    if (!folder.isOpen() || !folder.list(&entries))
        return 0;
    return int(std::count_if(entries.begin(), entries.end(), [](const Entry &e) { return !e.name.startsWith('.'); }));
}

bool listEntries(const QByteArray &path, std::vector<Entry> *entries)
{
    Folder::Failure why;
    const Folder folder = Folder::open(path, &why);
    if (!folder.isOpen()) {
        errno = why.error == Folder::LinkInWay ? ELOOP : why.error == Folder::NotAFolder ? ENOTDIR : why.error;
        return false;
    }
    return folder.list(entries);
}

QString displayName(const QByteArray &name)
{
    const QString utf8 = QString::fromUtf8(name);
    if (utf8.toUtf8() == name)
        return utf8;
    return Cp1251::decode(name);
}

Folder makeFolderLike(const Folder &parent, const QByteArray &name, const struct stat &original, int *made, Folder::Failure *why)
{
    *made = parent.makeFolder(name, mode_t(folderCopyMode(int(original.st_mode))));
    Folder folder = *made == 0 || *made == EEXIST ? parent.enter(name, why) : Folder();
    if (*made == 0 && folder.isOpen())
        SaveFile::keepGroup(folder.fd(), original.st_gid);
    return folder;
}

int openRegular(const Folder &folder, const QByteArray &name, struct stat *status, bool *notRegular)
{
    const int fd = folder.openFile(name, O_RDONLY, 0, status);
    // A link, pipe or device is left out, not a failure.
    *notRegular = fd < 0 && (errno == ELOOP || errno == SaveFile::NotARegularFile);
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

constexpr qint64 DefaultPiece = qint64(1) << 20;

std::atomic<qint64> &pieceSetting()
{
    static std::atomic<qint64> size{DefaultPiece};
    return size;
}

// Tells pieces the bytes done each time a whole piece more is done.
class PieceMarks
{
public:
    explicit PieceMarks(const Pieces &pieces)
        : m_pieces(pieces)
        , m_size(pieceSize())
        , m_next(m_size)
    {
    }
    qint64 size() const { return m_size; }
    // False once the caller stops.
    bool add(qint64 n)
    {
        m_done += n;
        if (!m_pieces || m_done < m_next)
            return true;
        m_next = (m_done / m_size + 1) * m_size;
        return m_pieces(m_done);
    }

private:
    const Pieces &m_pieces;
    qint64 m_size, m_next, m_done = 0;
};

QString writeFailure(const Folder &folder, const QByteArray &name, int err)
{
    return QStringLiteral("Не удалось записать файл %1: %2").arg(folder.displayPathOf(name), SaveFile::reasonOf(err));
}

QString readFailure(const Folder &folder, const QByteArray &name, int err)
{
    return QStringLiteral("Не удалось прочитать файл %1: %2").arg(folder.displayPathOf(name), SaveFile::reasonOf(err));
}

// Makes the new file `name` of folder, lets `fill` write it (answering its failure), syncs it
// when asked and closes it; a file that fails or is stopped on the way goes again.
template <typename Fill>
Error writeNewWith(const Folder &folder, const QByteArray &name, int mode, bool sync, Fill fill)
{
    SaveFile::FileLayer &io = SaveFile::layer();
    const int fd = io.openAt(folder.fd(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
    if (fd < 0)
        return writeFailure(folder, name, errno);
    Error e = fill(fd);
    int err = 0;
    if (!e && sync && io.sync(fd) != 0)
        err = errno;
    if (io.close(fd) != 0 && !e && err == 0)
        err = errno;
    if (!e && err != 0)
        e = writeFailure(folder, name, err);
    if (e)
        folder.removeFile(name);
    return e;
}

} // namespace

qint64 pieceSize()
{
    return pieceSetting().load(std::memory_order_relaxed);
}

void setPieceSize(qint64 bytes)
{
    pieceSetting().store(bytes > 0 ? bytes : DefaultPiece, std::memory_order_relaxed);
}

int stepsOf(qint64 data)
{
    return 1 + int(std::min<qint64>(std::max<qint64>(data, 0) / pieceSize(), std::numeric_limits<int>::max() / 2));
}

Error writeNew(const Folder &folder, const QByteArray &name, const QByteArray &bytes, int mode, bool sync, const Pieces &pieces,
               gid_t group)
{
    return writeNewWith(folder, name, mode, sync, [&](int fd) -> Error {
        if (group != gid_t(-1))
            SaveFile::keepGroup(fd, group);
        PieceMarks marks(pieces);
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype n = qsizetype(std::min<qint64>(marks.size(), bytes.size() - at));
            if (const int err = SaveFile::writeAll(fd, bytes.constData() + at, n))
                return writeFailure(folder, name, err);
            at += n;
            if (!marks.add(n))
                return stoppedByUser();
        }
        return std::nullopt;
    });
}

qint64 dataSize(const struct stat &status)
{
    return std::min<qint64>(status.st_size, qint64(status.st_blocks) * 512);
}

bool isSparse(const struct stat &status)
{
    // Small differences are file systems rounding or keeping tiny files inside their records.
    return status.st_size - dataSize(status) > qint64(1) << 20;
}

namespace {

// How copyData ended: 0 or the errno of the failure and whether it was the read, or stopped; and
// the length the copy got.
struct DataCopied
{
    int error = 0;
    bool readFailed = false;
    bool stopped = false;
    qint64 length = 0;
};

DataCopied readFailed(int error)
{
    return {error, true, false};
}

// Copies the bytes of in into out at the same places, up to the end of in, a piece at a time. The
// holes of a sparse file (read as zeros, taking no disk) stay holes: only the parts that hold
// data are read and written, found with SEEK_DATA and SEEK_HOLE; where the file system cannot
// tell, all is data.
DataCopied copyData(int in, int out, const Pieces &pieces)
{
    SaveFile::FileLayer &io = SaveFile::layer();
    PieceMarks marks(pieces);
    QByteArray buffer(qsizetype(marks.size()), Qt::Uninitialized);
    bool holesKnown = true;
    off_t at = 0, written = 0;
    for (;;) {
        off_t data = at, hole = -1;
        if (holesKnown) {
            data = io.seek(in, at, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break; // only a hole up to the end
            if (data >= 0)
                hole = io.seek(in, data, SEEK_HOLE);
            if (data < 0 || hole < 0) {
                holesKnown = false;
                data = at;
                hole = -1;
            }
        }
        if (io.seek(in, data, SEEK_SET) < 0)
            return readFailed(errno);
        if (data != written && io.seek(out, data, SEEK_SET) < 0)
            return {errno};
        at = data;
        // Up to the next hole, or to the end where holes are not known.
        for (;;) {
            const qint64 want = hole < 0 ? buffer.size() : std::min<qint64>(buffer.size(), hole - at);
            if (want <= 0)
                break;
            const qint64 n = readUpTo(in, buffer.data(), want);
            if (n < 0)
                return readFailed(errno);
            if (n == 0)
                break;
            if (const int err = SaveFile::writeAll(out, buffer.constData(), n))
                return {err};
            at += n;
            written = at;
            if (!marks.add(n))
                return {0, false, true};
            if (n < want)
                break;
        }
        if (!holesKnown || at < hole)
            break; // the end of the file
    }
    // A hole at the end gives the copy its length without taking disk.
    const off_t end = io.seek(in, 0, SEEK_END);
    if (end < 0)
        return readFailed(errno);
    if (end > written && io.truncate(out, end) != 0)
        return {errno};
    return {0, false, false, std::max<qint64>(end, written)};
}

} // namespace

FileCopied copyFile(const Folder &fromFolder, const QByteArray &from, const Folder &toFolder, const QByteArray &to, bool sync,
                    const Pieces &pieces)
{
    FileCopied r;
    struct stat source;
    const int in = openRegular(fromFolder, from, &source, &r.notRegular);
    if (in < 0) {
        if (!r.notRegular)
            r.error = readFailure(fromFolder, from, errno);
        return r;
    }
    r.error = writeNewWith(toFolder, to, fileCopyMode(int(source.st_mode & 07777)), sync, [&](int out) -> Error {
        SaveFile::keepGroup(out, source.st_gid);
        const DataCopied c = copyData(in, out, pieces);
        r.size = c.length;
        if (c.stopped)
            return stoppedByUser();
        if (c.error == 0)
            return std::nullopt;
        return c.readFailed ? readFailure(fromFolder, from, c.error) : writeFailure(toFolder, to, c.error);
    });
    closeFile(in);
    return r;
}

} // namespace FileOps
