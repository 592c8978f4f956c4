/*
 * Opens and reads files without following links. Folder::openParent splits a path into an opened
 * parent folder and a last name, and the file is opened relative to that folder. Reads go through
 * SaveFile's file layer under a size bound. read() combines the two and reports missing, refused
 * or read whole, while failure() and refusedWay() build messages naming the file.
 */
#include "RegularFile.h"

#include "SaveFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

QString failure(const QString &path, const char *step, int error)
{
    return QStringLiteral("Не удалось %1 файл %2: %3")
        .arg(QString::fromUtf8(step), QDir::toNativeSeparators(path), SaveFile::reasonOf(error));
}

int openForReading(const Folder &folder, const QByteArray &name, Error &why, qint64 *size)
{
    why.reset();
    // Never waiting: a named pipe or a device is refused without a single read.
    struct stat st;
    const int fd = folder.openFile(name, O_RDONLY, 0, &st);
    if (fd < 0) {
        const int error = errno;
        // ENOENT and ENOTDIR mean nothing stands at the name. `why` then stays empty, and callers
        // treat the file as missing rather than failed.
        if (error != ENOENT && error != ENOTDIR)
            why = failure(folder.displayPathOf(name), "открыть", error);
        return -1;
    }
    if (size)
        *size = qint64(st.st_size);
    return fd;
}

int openForReading(const QString &path, Error &why, qint64 *size)
{
    why.reset();
    QByteArray name;
    Folder::Failure stopped;
    const Folder folder = Folder::openParent(path, &name, &stopped);
    if (!folder.isOpen()) {
        why = refusedWay(path, stopped);
        return -1;
    }
    return openForReading(folder, name, why, size);
}

Error refusedWay(const QString &path, const Folder::Failure &stopped)
{
    // A missing folder on the way is a missing file; a link or a file in its place is refused.
    if (stopped.error == ENOENT || stopped.error == ENOTDIR)
        return std::nullopt;
    return QStringLiteral("Не удалось открыть файл %1: %2").arg(QDir::toNativeSeparators(path), stopped.reason());
}

int readAll(int fd, QByteArray &out, qint64 limit)
{
    SaveFile::FileLayer &sys = SaveFile::layer();
    const qsizetype start = out.size();
    char buffer[65536];
    for (;;) {
        // One byte past the limit tells a file of exactly `limit` bytes from a longer one.
        const qint64 left = limit + 1 - (out.size() - start);
        const ssize_t n = sys.read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), left)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        if (out.size() - start + n > limit) {
            // On overflow, out keeps what it held before plus exactly `limit` new bytes.
            out.resize(start + qsizetype(limit));
            return EFBIG;
        }
        out.append(buffer, n);
    }
}

Contents read(const QString &path, qint64 limit)
{
    Contents c;
    qint64 size = 0;
    const int fd = openForReading(path, c.failure, &size);
    if (fd < 0)
        return c;
    // The size at the open is checked first, so a file already too big is refused unread. readAll
    // still bounds a file that grows in the meantime.
    if (size > limit) {
        SaveFile::layer().close(fd);
        c.failure = failure(path, "прочитать", EFBIG);
        return c;
    }
    c.bytes.reserve(qsizetype(size));
    const int error = readAll(fd, c.bytes, limit);
    SaveFile::layer().close(fd);
    if (error != 0) {
        // A failed read leaves no partial bytes, so the result has `found` false and `failure`
        // set.
        c.bytes.clear();
        c.failure = failure(path, "прочитать", error);
        return c;
    }
    c.found = true;
    return c;
}

bool isRegular(const QString &path)
{
    QByteArray name;
    const Folder folder = Folder::openParent(path, &name);
    return folder.kindOf(name) == Folder::Kind::File;
}

} // namespace RegularFile
