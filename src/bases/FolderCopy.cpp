#include "FolderCopy.h"

#include "FileOps.h"
#include "LargeBuffer.h"
#include "RegularFile.h"
#include "SaveFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace FolderCopy {
namespace {

// A buffer of at least `size` bytes for a snapshot, and where in it the bytes may start. The data
// folder of a large base is tens of megabytes read at start-up: with large pages its memory comes
// in a few hundred steps instead of thousands of small ones, which otherwise cost more than the
// reading itself.
char *snapshotBuffer(QByteArray &buffer, qsizetype size)
{
    constexpr qsizetype LargePage = qsizetype(2) << 20;
    if (size < LargePage) {
        buffer = QByteArray(size, Qt::Uninitialized);
        return buffer.data();
    }
    buffer = QByteArray(size + LargePage, Qt::Uninitialized);
    const auto address = reinterpret_cast<quintptr>(buffer.data());
    const quintptr aligned = (address + LargePage - 1) & ~quintptr(LargePage - 1);
    char *start = buffer.data() + (aligned - address);
    LargeBuffer::preferLargePages(start, size);
    return start;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString copyFailure(const QString &from, const QString &to)
{
    return QStringLiteral("Не удалось скопировать %1 в %2").arg(native(from), native(to));
}

constexpr auto Entries = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

Error copyFile(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to) || QFileInfo(to).size() != QFileInfo(from).size())
        return copyFailure(from, to);
    return std::nullopt;
}

// The files copyInto copies.
int countFiles(const QString &from, bool withFolders)
{
    const QDir dir(from);
    int n = int(dir.entryList(QDir::Files | Entries).size());
    if (withFolders) {
        for (const QFileInfo &e : dir.entryInfoList(QDir::Dirs | Entries)) {
            if (!e.isSymLink())
                n += countFiles(e.filePath(), true);
        }
    }
    return n;
}

struct Count
{
    const Progress &progress;
    int done = 0, total = 0;
};

Error copyInto(const QString &from, const QString &to, bool withFolders, Count &count)
{
    if (!QFileInfo(from).isDir())
        return QStringLiteral("Папка %1 не найдена").arg(native(from));
    if (QFileInfo::exists(to) || !QDir().mkpath(to))
        return copyFailure(from, to);
    const QDir dir(from);
    for (const QFileInfo &e : dir.entryInfoList(QDir::Files | Entries)) {
        if (Error err = copyFile(e.filePath(), to + QLatin1Char('/') + e.fileName()))
            return err;
        if (!report(count.progress, ++count.done, count.total))
            return stoppedByUser();
    }
    if (!withFolders)
        return std::nullopt;
    for (const QFileInfo &e : dir.entryInfoList(QDir::Dirs | Entries)) {
        if (e.isSymLink())
            continue;
        if (Error err = copyInto(e.filePath(), to + QLatin1Char('/') + e.fileName(), true, count))
            return err;
    }
    return std::nullopt;
}

RenameHook &renameHook()
{
    static RenameHook h;
    return h;
}

bool renameFolder(const QString &from, const QString &to)
{
    if (renameHook() && !renameHook()(from, to))
        return false;
    return QDir().rename(from, to);
}

} // namespace

QString sibling(const QString &target, const QString &tag)
{
    const QFileInfo info(QDir::cleanPath(target));
    const QString base = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.');
    QString candidate = base + tag;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = base + QString::number(n) + QLatin1Char('.') + tag;
    return candidate;
}

namespace {

Error copyCounted(const QString &from, const QString &to, bool withFolders, const Progress &progress)
{
    Count count{progress};
    if (!progress)
        return copyInto(from, to, withFolders, count);
    count.total = countFiles(from, withFolders);
    Error e;
    if (!report(progress, 0, count.total))
        e = stoppedByUser();
    else
        e = copyInto(from, to, withFolders, count);
    // The stage is over however it ended.
    if (count.done < count.total)
        report(progress, count.total, count.total);
    return e;
}

} // namespace

Error copyFlat(const QString &from, const QString &to, const Progress &progress)
{
    return copyCounted(QDir::cleanPath(from), QDir::cleanPath(to), false, progress);
}

Error copyTree(const QString &from, const QString &to, const Progress &progress)
{
    return copyCounted(QDir::cleanPath(from), QDir::cleanPath(to), true, progress);
}

Error snapshotFlat(const QString &fromIn, Snapshot *snapshot)
{
    const QString from = QDir::cleanPath(fromIn);
    if (!QFileInfo(from).isDir())
        return QStringLiteral("Папка %1 не найдена").arg(native(from));
    Snapshot out;
    char *next = nullptr;
    qint64 room = 0;
    // In the folder's own order: the archive does not care, and sorting thousands of names by the
    // locale costs more than reading the files.
    QDirIterator it(from, QDir::Files | Entries);
    while (it.hasNext()) {
        const QString path = it.next();
        // A link, pipe or device planted among the files is refused by name without waiting on it
        // (a pipe would keep a plain open waiting for good) and without taking bytes from outside.
        Error refused;
        const int fd = RegularFile::openForReading(path, refused);
        if (fd < 0) {
            if (!refused)
                continue; // gone since the listing
            return refused;
        }
        QFile f;
        if (!f.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            SaveFile::layer().close(fd);
            return QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), f.errorString());
        }
        const qint64 size = f.size();
        if (size > room) {
            // Buffers of growing size: a small folder takes little, a large one few buffers.
            constexpr qint64 First = qint64(4) << 20, Largest = qint64(64) << 20;
            room = std::max(size, std::min(Largest, First << out.storage.size()));
            next = snapshotBuffer(out.storage.emplace_back(), room);
        }
        // A file that has grown since its size was taken gets bytes of its own.
        const qint64 n = f.read(next, size);
        const QByteArray rest = n < 0 ? QByteArray() : f.readAll();
        if (n < 0 || f.error() != QFileDevice::NoError)
            return QStringLiteral("Не удалось прочитать файл %1: %2").arg(native(path), f.errorString());
        out.files.emplace_back(it.fileName(), rest.isEmpty() ? QByteArray::fromRawData(next, n) : QByteArray(next, n) + rest);
        next += n;
        room -= n;
    }
    *snapshot = std::move(out);
    return std::nullopt;
}

Error writeFlat(const Snapshot &snapshot, const QString &toIn, const Progress &progress)
{
    const QString to = QDir::cleanPath(toIn);
    // The files, then the barrier as one more step.
    const int total = int(snapshot.files.size()) + 1;
    int done = 0;
    auto written = [&]() -> Error {
        if (QFileInfo::exists(to) || !QDir().mkpath(to))
            return QStringLiteral("Не удалось создать папку %1").arg(native(to));
        if (!report(progress, 0, total))
            return stoppedByUser();
        for (const auto &[name, bytes] : snapshot.files) {
            if (Error e = SaveFile::writeUnsynced(to + QLatin1Char('/') + name, bytes))
                return e;
            if (!report(progress, ++done, total))
                return stoppedByUser();
        }
        return SaveFile::syncFolder(to);
    };
    const Error e = written();
    report(progress, total, total);
    return e;
}

Replaced replace(const QString &fresh, const QString &target)
{
    return replaceAll({{fresh, target}});
}

Replaced replaceAll(const QList<std::pair<QString, QString>> &pairs)
{
    struct Step
    {
        QString fresh, target, old; // old: where the target went aside, empty when it did not exist
    };
    QList<Step> steps;
    for (const auto &[fresh, target] : pairs)
        steps.append({QDir::cleanPath(fresh), QDir::cleanPath(target), QString()});
    Replaced r;
    auto busy = [](const QString &target) {
        return QStringLiteral("Папку %1 не удалось заменить: она занята или недоступна").arg(native(target));
    };
    // Every target goes aside first, then every fresh folder takes its place; on any failure the
    // folders moved so far go back, so the old folders get their names back.
    for (Step &st : steps) {
        if (!QFileInfo::exists(st.target))
            continue;
        st.old = sibling(st.target, QStringLiteral("old"));
        if (!renameFolder(st.target, st.old)) {
            st.old.clear();
            r.error = busy(st.target);
            break;
        }
    }
    int in = 0;
    if (!r.error) {
        for (; in < steps.size(); ++in) {
            if (!renameFolder(steps[in].fresh, steps[in].target)) {
                r.error = steps[in].old.isEmpty() ? copyFailure(steps[in].fresh, steps[in].target) : busy(steps[in].target);
                break;
            }
        }
    }
    if (r.error) {
        for (int i = in - 1; i >= 0; --i)
            QDir().rename(steps[i].target, steps[i].fresh);
        for (const Step &st : std::as_const(steps)) {
            if (!st.old.isEmpty())
                QDir().rename(st.old, st.target);
        }
        return r;
    }
    r.replaced = true;
    QStringList left;
    for (const Step &st : std::as_const(steps)) {
        if (!st.old.isEmpty() && !FileOps::DeleteFolder(st.old))
            left.append(QStringLiteral("Прежнее содержимое папки %1 не удалось удалить, оно осталось в папке %2")
                            .arg(native(st.target), native(st.old)));
    }
    if (!left.isEmpty())
        r.error = left.join(QLatin1Char('\r'));
    return r;
}

void finishInterrupted(const QString &folder)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | Entries);
    for (const QFileInfo &e : entries) {
        const QString name = e.fileName();
        if (!name.startsWith(QLatin1Char('.')) || e.isSymLink())
            continue;
        if (name.endsWith(QStringLiteral(".old"))) {
            // ".<name>.old": the folder moved aside. Its place taken, the replacement was complete;
            // its place empty, the copy never got there and the old folder gets its name back.
            const QString target = dir.filePath(name.mid(1, name.size() - 5));
            if (QFileInfo::exists(target))
                FileOps::DeleteFolder(e.absoluteFilePath());
            else
                QDir().rename(e.absoluteFilePath(), target);
        } else if (name.endsWith(QStringLiteral(".restore")) || name.endsWith(QStringLiteral(".part"))) {
            FileOps::DeleteFolder(e.absoluteFilePath()); // a copy that never took its place
        }
    }
}

void setRenameHook(RenameHook hook)
{
    renameHook() = std::move(hook);
}

void removeLeftovers(const QString &folder, const QString &tag)
{
    const QDir dir(folder);
    for (const QFileInfo &e : dir.entryInfoList(QDir::Dirs | Entries)) {
        if (e.fileName().startsWith(QLatin1Char('.')) && e.fileName().endsWith(QLatin1Char('.') + tag))
            FileOps::DeleteFolder(e.absoluteFilePath());
    }
}

} // namespace FolderCopy
