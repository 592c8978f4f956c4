#include "FolderCopy.h"

#include "FileOps.h"
#include "FileTransaction.h"
#include "LargeBuffer.h"
#include "MessageText.h"
#include "RegularFile.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>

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

// The status of the open folder a copy is made of; when it cannot be known, that of a folder of
// the user's alone whose group the copy does not take.
struct stat statusOf(const Folder *folder)
{
    struct stat st;
    if (!folder || !folder->isOpen() || ::fstat(folder->fd(), &st) != 0) {
        st = {};
        st.st_gid = gid_t(-1);
    }
    return st;
}

// The new folder of a copy of the folder whose status is `original` (FileOps::makeFolderLike), its
// parents made when missing (never through a link); held at once when asked.
Folder makeFolder(const QString &to, const struct stat &original, HeldLock *hold, Error *e)
{
    const QByteArray name = QFile::encodeName(QFileInfo(to).fileName());
    Folder::Failure why;
    const Folder parent = Folder::make(QFileInfo(to).absolutePath(), &why);
    int err = 0;
    Folder made = parent.isOpen() ? FileOps::makeFolderLike(parent, name, original, &err, &why) : Folder();
    if (err != 0)
        made = Folder();
    if (!made.isOpen()) {
        *e = QStringLiteral("Не удалось создать папку %1: %2").arg(native(to), err != 0 ? SaveFile::reasonOf(err) : why.reason());
        return Folder();
    }
    if (hold && hold->take(parent, name) == HeldLock::Take::Busy) {
        *e = QStringLiteral("Папка %1 занята другой программой").arg(native(to));
        return Folder();
    }
    return made;
}

QString unlisted(const Folder &folder)
{
    return QStringLiteral("Не удалось прочитать папку %1: %2").arg(folder.displayPath(), SaveFile::reasonOf(errno));
}

// The folder a copy is made from: only a real folder, reached without a link on the way.
Folder source(const QString &from, Error *e)
{
    Folder::Failure why;
    Folder folder = Folder::open(from, &why);
    if (!folder.isOpen())
        *e = why.error == ENOENT ? QStringLiteral("Папка %1 не найдена").arg(native(from))
                                 : QStringLiteral("Не удалось открыть папку %1: %2").arg(native(from), why.reason());
    return folder;
}

// Whether a copy leaves the file out: what the save helper and the transactions make for a while
// beside the files they write (temporary files, the side files of writes in place, the lock of a
// transaction), whether a save is under way or a killed one left them. An archive does not keep
// them and a restore does not bring them back: a side file restored would be written into its
// file at the next start. A transaction's record is not one of them: a copy made while a change
// was unfinished holds the change half-made, and with the record the start that finds it there
// finishes it as it would in the data folder itself.
bool isWorkFile(const QByteArray &name)
{
    return SaveFile::isLeftoverTemp(name) || SaveFile::isPendingSide(name)
           || name == QFile::encodeName(FileTransaction::lockName());
}

// The steps of progress a regular file of a folder counts (FileOps::stepsOf), and whether it is one.
bool fileSteps(const Folder &folder, const QByteArray &name, int *steps)
{
    struct stat st;
    const bool file = folder.kindOf(name, &st) == Folder::Kind::File;
    *steps = FileOps::stepsOf(file ? FileOps::dataSize(st) : 0);
    return file;
}

// The steps of progress of the regular files copyEntries copies.
int countSteps(const Folder &from, bool withFolders)
{
    std::vector<FileOps::Entry> entries;
    if (!from.list(&entries))
        return 0;
    int n = 0;
    for (const FileOps::Entry &e : entries) {
        int steps = 0;
        if (e.kind == FileOps::EntryKind::File && !isWorkFile(e.name) && fileSteps(from, e.name, &steps))
            n += steps;
        else if (e.kind == FileOps::EntryKind::Folder && withFolders)
            n += countSteps(from.enter(e.name), true);
    }
    return n;
}

// A regular file and the data it takes on the disk.
struct Sized
{
    QByteArray path;
    qint64 data = 0;
};

void collectSizes(const Folder &folder, bool withFolders, std::vector<Sized> *out)
{
    std::vector<FileOps::Entry> entries;
    if (!folder.list(&entries))
        return;
    for (const FileOps::Entry &e : entries) {
        struct stat st;
        if (e.kind == FileOps::EntryKind::File && !isWorkFile(e.name) && folder.kindOf(e.name, &st) == Folder::Kind::File)
            out->push_back({folder.pathOf(e.name), FileOps::dataSize(st)});
        else if (e.kind == FileOps::EntryKind::Folder && withFolders)
            collectSizes(folder.enter(e.name), true, out);
    }
}

// The largest files, one after another, until the rest take at most bound.
QSet<QByteArray> largestPast(std::vector<Sized> files, qint64 bound)
{
    qint64 total = 0;
    for (const Sized &f : files)
        total += f.data;
    std::sort(files.begin(), files.end(), [](const Sized &a, const Sized &b) {
        return a.data != b.data ? a.data > b.data : a.path < b.path;
    });
    QSet<QByteArray> out;
    for (const Sized &f : files) {
        if (total <= bound)
            break;
        out.insert(f.path);
        total -= f.data;
    }
    return out;
}

// How far a copy has come, in the steps its files count: a file of many pieces moves it on
// while it is copied, so that the window answers and the user may stop inside a large file.
class Meter
{
public:
    explicit Meter(const Progress &progress)
        : m_progress(progress)
    {
    }
    void setTotal(int total) { m_total = total; }
    // A step or steps done; false once the user stops.
    bool advance(int steps)
    {
        m_done += steps;
        return report(m_progress, m_done, m_total);
    }
    // The Pieces of a file of `steps` steps about to be copied: one step with each whole piece,
    // its last kept for the end of the file, which the caller tells with advance().
    FileOps::Pieces inside(int steps)
    {
        if (!m_progress)
            return {};
        const int start = m_done;
        return [this, start, steps](qint64 done) {
            const int at = start + int(std::min<qint64>(done / FileOps::pieceSize(), steps - 1));
            return report(m_progress, at, m_total);
        };
    }
    // The stage is over however it ended.
    void end()
    {
        if (m_progress && m_done < m_total)
            report(m_progress, m_total, m_total);
    }

private:
    const Progress &m_progress;
    int m_done = 0, m_total = 0;
};

struct Count
{
    Meter meter;
    QStringList leftOut;
    const QSet<QByteArray> *leaveOut = nullptr; // paths of files past the bound
    QStringList overBound;
};

// Copies the entries of from into the existing folder to, each sub-folder entered by its open
// parent: one swapped for a link meanwhile is left out, never followed.
Error copyEntries(const Folder &from, const Folder &to, bool withFolders, Count &count)
{
    std::vector<FileOps::Entry> entries;
    if (!from.list(&entries))
        return unlisted(from);
    for (const FileOps::Entry &e : entries) {
        if (e.kind == FileOps::EntryKind::Other) {
            count.leftOut.append(from.displayPathOf(e.name));
            continue;
        }
        if (e.kind != FileOps::EntryKind::File || isWorkFile(e.name))
            continue;
        int steps = 1;
        fileSteps(from, e.name, &steps);
        if (count.leaveOut && count.leaveOut->contains(from.pathOf(e.name))) {
            count.overBound.append(from.displayPathOf(e.name));
            if (!count.meter.advance(steps))
                return stoppedByUser();
            continue;
        }
        const FileOps::FileCopied c = FileOps::copyFile(from, e.name, to, e.name, false, count.meter.inside(steps));
        if (c.error)
            return c.error;
        if (c.notRegular)
            count.leftOut.append(from.displayPathOf(e.name));
        if (!count.meter.advance(steps))
            return stoppedByUser();
    }
    if (!withFolders)
        return std::nullopt;
    for (const FileOps::Entry &e : entries) {
        if (e.kind != FileOps::EntryKind::Folder)
            continue;
        Folder::Failure why;
        const Folder sub = from.enter(e.name, &why);
        if (!sub.isOpen()) {
            if (why.error == Folder::LinkInWay || why.error == Folder::NotAFolder) {
                count.leftOut.append(from.displayPathOf(e.name));
                continue;
            }
            return QStringLiteral("Не удалось прочитать папку %1: %2").arg(from.displayPathOf(e.name), why.reason());
        }
        int err = 0;
        Folder made = FileOps::makeFolderLike(to, e.name, statusOf(&sub), &err, &why);
        if (err != 0) {
            made = Folder();
            why.error = err;
        }
        if (!made.isOpen())
            return QStringLiteral("Не удалось создать папку %1: %2").arg(to.displayPathOf(e.name), why.reason());
        if (Error err = copyEntries(sub, made, true, count))
            return err;
    }
    return std::nullopt;
}

RenameHook &renameHook()
{
    static RenameHook h;
    return h;
}

bool moveFolder(const QString &from, const QString &to)
{
    return FileOps::renameFolder(from, to) == 0;
}

bool renameFolder(const QString &from, const QString &to)
{
    if (renameHook() && !renameHook()(from, to))
        return false;
    return moveFolder(from, to);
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

Error copyCounted(const QString &from, const QString &to, bool withFolders, const Progress &progress, Details *details)
{
    Count count{Meter(progress), {}, details ? &details->leaveOut : nullptr, {}};
    Error e;
    const Folder origin = source(from, &e);
    if (!origin.isOpen())
        return e;
    if (progress)
        count.meter.setTotal(countSteps(origin, withFolders));
    Folder made;
    if (!count.meter.advance(0))
        e = stoppedByUser();
    else
        made = makeFolder(to, statusOf(&origin), details ? &details->hold : nullptr, &e);
    if (!e)
        e = copyEntries(origin, made, withFolders, count);
    if (!e)
        e = SaveFile::syncFolder(made);
    count.meter.end();
    if (details) {
        details->leftOut = count.leftOut;
        details->overBound = count.overBound;
    }
    return e;
}

} // namespace

QString leftOutText(const QStringList &leftOut, const QStringList &tooLarge, const QStringList &overBound, qint64 bound)
{
    QStringList lines;
    if (!leftOut.isEmpty())
        lines.append(QStringLiteral("Не скопированы ссылки и особые файлы (копируются только обычные файлы и папки): %1")
                         .arg(MessageText::joined(leftOut, QStringLiteral(", "))));
    if (!tooLarge.isEmpty())
        lines.append(QStringLiteral("Не скопированы файлы больше %1 МБ: %2")
                         .arg(RegularFile::DefaultLimit >> 20)
                         .arg(MessageText::joined(tooLarge, QStringLiteral(", "))));
    if (!overBound.isEmpty())
        lines.append(QStringLiteral("Не скопированы файлы сверх %1, больше которых копия не занимает: %2")
                         .arg(bound % (1 << 20) == 0 ? QStringLiteral("%1 МБ").arg(bound >> 20) : QStringLiteral("%1 байт").arg(bound),
                              MessageText::joined(overBound, QStringLiteral(", "))));
    return lines.join(QLatin1Char('\r'));
}

QSet<QByteArray> pastBound(const QStringList &folders, qint64 bound)
{
    std::vector<Sized> files;
    for (const QString &folder : folders)
        collectSizes(Folder::open(QDir::cleanPath(folder)), true, &files);
    return largestPast(std::move(files), bound);
}

int progressSteps(const QString &folder)
{
    return countSteps(Folder::open(QDir::cleanPath(folder)), true);
}

Error copyFlat(const QString &from, const QString &to, const Progress &progress, Details *details)
{
    return copyCounted(QDir::cleanPath(from), QDir::cleanPath(to), false, progress, details);
}

Error copyTree(const QString &from, const QString &to, const Progress &progress, Details *details)
{
    return copyCounted(QDir::cleanPath(from), QDir::cleanPath(to), true, progress, details);
}

Error snapshotFlat(const QString &fromIn, Snapshot *snapshot, qint64 memoryBound, qint64 totalBound)
{
    const QString from = QDir::cleanPath(fromIn);
    Error failed;
    auto origin = std::make_shared<Folder>(source(from, &failed));
    if (!origin->isOpen())
        return failed;
    std::vector<FileOps::Entry> entries;
    if (!origin->list(&entries))
        return unlisted(*origin);
    Snapshot out;
    out.from = origin;
    // The files too large to read are left out in any case; of the others, the largest until the
    // rest fit in the bound.
    std::vector<Sized> sized;
    for (const FileOps::Entry &e : entries) {
        struct stat st;
        if (e.kind == FileOps::EntryKind::File && !isWorkFile(e.name) && origin->kindOf(e.name, &st) == Folder::Kind::File
            && st.st_size <= RegularFile::DefaultLimit)
            sized.push_back({origin->pathOf(e.name), FileOps::dataSize(st)});
    }
    const QSet<QByteArray> past = largestPast(std::move(sized), totalBound);
    char *next = nullptr;
    qint64 room = 0, held = 0;
    // In the folder's own order: the archive does not care, and sorting thousands of names by the
    // locale costs more than reading the files.
    for (const FileOps::Entry &e : entries) {
        if (e.kind == FileOps::EntryKind::Other)
            out.leftOut.append(origin->displayPathOf(e.name));
        if (e.kind != FileOps::EntryKind::File || isWorkFile(e.name))
            continue;
        auto unread = [&](int err) {
            return QStringLiteral("Не удалось прочитать файл %1: %2").arg(origin->displayPathOf(e.name), SaveFile::reasonOf(err));
        };
        struct stat st;
        bool notRegular = false;
        const int fd = FileOps::openRegular(*origin, e.name, &st, &notRegular);
        if (fd < 0) {
            if (!notRegular && errno == ENOENT)
                continue; // gone since the listing
            if (!notRegular)
                return unread(errno);
            out.leftOut.append(origin->displayPathOf(e.name));
            continue;
        }
        const qint64 size = qint64(st.st_size);
        const int mode = int(st.st_mode & 07777);
        // A planted huge file must not stop the archive of the rest.
        if (size > RegularFile::DefaultLimit) {
            FileOps::closeFile(fd);
            out.tooLarge.append(origin->displayPathOf(e.name));
            continue;
        }
        // Nor may files together make every archive huge.
        if (past.contains(origin->pathOf(e.name))) {
            FileOps::closeFile(fd);
            out.overBound.append(origin->displayPathOf(e.name));
            continue;
        }
        // Past the memory bound the rest is copied file by file when the folder is written; so
        // is a sparse file, whose holes the copy keeps (read whole, they would be written out as
        // zeros and take their full size on the disk).
        if ((size > room && held + size > memoryBound) || FileOps::isSparse(st)) {
            FileOps::closeFile(fd);
            out.files.push_back({e.name, QByteArray(), true, FileOps::dataSize(st), mode, st.st_gid});
            continue;
        }
        if (size > room) {
            // Buffers of growing size: a small folder takes little, a large one few buffers.
            constexpr qint64 First = qint64(4) << 20, Largest = qint64(64) << 20;
            room = std::min(std::max(size, std::min(Largest, First << out.storage.size())), memoryBound - held);
            next = snapshotBuffer(out.storage.emplace_back(), room);
            held += room;
        }
        const qint64 n = FileOps::readUpTo(fd, next, size);
        // A file that has grown since its size was taken gets bytes of its own.
        QByteArray rest;
        qint64 more = n == size ? 1 : 0;
        while (more > 0) {
            char buffer[65536];
            more = FileOps::readUpTo(fd, buffer, sizeof buffer);
            if (more > 0)
                rest.append(buffer, more);
            if (n + rest.size() > RegularFile::DefaultLimit) {
                errno = EFBIG;
                more = -1;
            }
        }
        const int err = errno;
        FileOps::closeFile(fd);
        if (n < 0 || more < 0)
            return unread(err);
        held += rest.size();
        out.files.push_back({e.name, rest.isEmpty() ? QByteArray::fromRawData(next, n) : QByteArray(next, n) + rest, false, 0, mode, st.st_gid});
        next += n;
        room -= n;
    }
    *snapshot = std::move(out);
    return std::nullopt;
}

Error writeFlat(const Snapshot &snapshot, const QString &toIn, const Progress &progress, HeldLock *hold, Lengths *lengths)
{
    const QString to = QDir::cleanPath(toIn);
    auto stepsOfFile = [](const Snapshot::File &f) { return FileOps::stepsOf(f.streamed ? f.data : f.bytes.size()); };
    // The files, then the barrier as one more step.
    Meter meter(progress);
    int total = 1;
    for (const Snapshot::File &f : snapshot.files)
        total += stepsOfFile(f);
    meter.setTotal(total);
    auto written = [&]() -> Error {
        Error e;
        const Folder made = makeFolder(to, statusOf(snapshot.from.get()), hold, &e);
        if (e)
            return e;
        if (!meter.advance(0))
            return stoppedByUser();
        for (const Snapshot::File &f : snapshot.files) {
            const int steps = stepsOfFile(f);
            qint64 length = f.bytes.size();
            if (f.streamed) {
                const FileOps::FileCopied c = FileOps::copyFile(*snapshot.from, f.name, made, f.name, false, meter.inside(steps));
                if (c.error)
                    return c.error;
                if (c.notRegular)
                    return QStringLiteral("Файл %1 заменён во время копирования").arg(snapshot.from->displayPathOf(f.name));
                length = c.size;
            } else if (Error e = FileOps::writeNew(made, f.name, f.bytes, FileOps::fileCopyMode(f.mode), false, meter.inside(steps), f.group)) {
                return e;
            }
            if (lengths)
                lengths->push_back(length);
            if (!meter.advance(steps))
                return stoppedByUser();
        }
        return SaveFile::syncFolder(made);
    };
    const Error e = written();
    report(progress, total, total);
    return e;
}

Error checkWritten(const Snapshot &snapshot, const QString &folderIn, const Lengths &lengths)
{
    const QString path = QDir::cleanPath(folderIn);
    Error failed;
    const Folder folder = source(path, &failed);
    if (!folder.isOpen())
        return failed;
    std::vector<FileOps::Entry> entries;
    if (!folder.list(&entries))
        return unlisted(folder);
    QStringList wrong;
    for (size_t i = 0; i < snapshot.files.size(); ++i) {
        const Snapshot::File &f = snapshot.files[i];
        const qint64 length = i < lengths.size() ? lengths[i] : f.streamed ? -1 : f.bytes.size();
        struct stat st;
        if (folder.kindOf(f.name, &st) != Folder::Kind::File || (length >= 0 && st.st_size != length))
            wrong.append(FileOps::displayName(f.name));
    }
    if (entries.size() != snapshot.files.size() && wrong.isEmpty())
        wrong.append(QStringLiteral("лишние файлы"));
    if (wrong.isEmpty())
        return std::nullopt;
    return QStringLiteral("Копия в папке %1 неполна: %2").arg(native(path), wrong.join(QStringLiteral(", ")));
}

namespace {

// A replacement stands or falls whole also across a crash, several folders replaced together
// (data and photos of a restore) included: before the first rename, the pairs are written to a
// record in their parent folder, one "<fresh name> TAB <target name>" line each (UTF-8), and the
// record goes once all have their places. A start that finds it puts every fresh copy still
// waiting into its place. The record is named after the first target (".DBF.replacing"), so
// replacements of different folders in one parent never share one; earlier versions wrote
// ".replacing" alone.
const QByteArray RecordEnd = ".replacing";

QByteArray recordOf(const QByteArray &target)
{
    return '.' + target + RecordEnd;
}

bool isRecord(const QByteArray &name)
{
    return name.startsWith('.') && name.endsWith(RecordEnd);
}

bool plainName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0')
           && !name.contains('\t') && !name.contains('\r') && !name.contains('\n');
}

} // namespace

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
    // The replacement is recorded in the folders' parent before the first rename: a run killed
    // between the renames has it finished at the next start (the copies are complete now), so a
    // place is never left empty with its folder under a hidden name. Only folders of one parent
    // with names a record can hold are replaced.
    const QString parentPath = QFileInfo(steps[0].target).absolutePath();
    Folder::Failure why;
    const Folder parent = Folder::open(parentPath, &why);
    if (!parent.isOpen()) {
        r.error = QStringLiteral("Не удалось открыть папку %1: %2").arg(native(parentPath), why.reason());
        return r;
    }
    QByteArray record;
    for (const Step &st : std::as_const(steps)) {
        const QByteArray fresh = QFile::encodeName(QFileInfo(st.fresh).fileName());
        const QByteArray target = QFile::encodeName(QFileInfo(st.target).fileName());
        if (QFileInfo(st.fresh).absolutePath() != parentPath || QFileInfo(st.target).absolutePath() != parentPath) {
            r.error = QStringLiteral("Папки %1 и %2 не лежат в одной папке").arg(native(st.fresh), native(st.target));
            return r;
        }
        if (!plainName(fresh) || !plainName(target) || !fresh.startsWith('.')) {
            r.error = busy(st.target);
            return r;
        }
        record += fresh + '\t' + target + "\r\n";
    }
    const QByteArray recordName = recordOf(QFile::encodeName(QFileInfo(steps[0].target).fileName()));
    if (Error e = SaveFile::write(parent, recordName, record)) {
        r.error = e;
        return r;
    }
    auto dropRecord = [&] { SaveFile::remove(parent, recordName); };
    // Every target goes aside first, then every fresh folder takes its place; on any failure the
    // folders moved so far go back, so the old folders get their names back.
    for (Step &st : steps) {
        if (!QFileInfo::exists(st.target))
            continue;
        st.old = asideName(st.target);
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
            moveFolder(steps[i].target, steps[i].fresh);
        for (const Step &st : std::as_const(steps)) {
            if (!st.old.isEmpty())
                moveFolder(st.old, st.target);
        }
        dropRecord();
        return r;
    }
    dropRecord();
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

namespace {

// A folder moved aside: its place and how recent it is. The names of earlier versions of the
// program (".<name>.old") count as older than any numbered one.
struct Aside
{
    QByteArray target;
    int sequence = -1;
};

// ".<target>.old-<1 to 9 digits>" or ".<target>.old", by the bytes of the name: a name in another
// encoding than UTF-8, or with a control character in it, is read as it is stored.
Aside asideOf(const QByteArray &name)
{
    if (!name.startsWith('.'))
        return {};
    if (name.endsWith(".old"))
        return name.size() > 5 ? Aside{name.mid(1, name.size() - 5), 0} : Aside{};
    const qsizetype mark = name.lastIndexOf(".old-");
    const QByteArray digits = mark > 1 ? name.mid(mark + 5) : QByteArray();
    if (digits.isEmpty() || digits.size() > 9
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return {name.mid(1, mark - 1), digits.toInt()};
}

// The names of the hidden folders among the entries of a folder, as stored (never a link).
std::vector<QByteArray> hiddenFolders(const std::vector<FileOps::Entry> &entries)
{
    std::vector<QByteArray> out;
    for (const FileOps::Entry &e : entries) {
        if (e.kind == FileOps::EntryKind::Folder && e.name.startsWith('.'))
            out.push_back(e.name);
    }
    return out;
}

std::vector<QByteArray> hiddenFolders(const Folder &folder)
{
    std::vector<FileOps::Entry> entries;
    if (!folder.isOpen() || !folder.list(&entries))
        return {};
    return hiddenFolders(entries);
}

// The name under which target of folder goes aside (see asideName).
QByteArray asideIn(const Folder &folder, const QByteArray &target)
{
    int highest = 0;
    for (const QByteArray &name : hiddenFolders(folder)) {
        const Aside a = asideOf(name);
        if (a.target == target)
            highest = std::max(highest, a.sequence);
    }
    for (int n = highest + 1;; ++n) {
        const QByteArray candidate = '.' + target + ".old-" + QByteArray::number(n).rightJustified(6, '0');
        if (!folder.exists(candidate))
            return candidate;
    }
}

// Moves the folder `from` of folder to the free place `to`; only a real folder moves.
bool moveIn(const Folder &folder, const QByteArray &from, const QByteArray &to)
{
    return folder.kindOf(from) == Folder::Kind::Folder && !folder.exists(to) && folder.rename(from, folder, to) == 0;
}

// Removes a leftover copy of folder unless another run still holds it (is still writing it);
// held while it goes, so that no other run's tidy-up takes the same folder meanwhile.
void removeUnheld(const Folder &folder, const QByteArray &name, const std::atomic<bool> &stop)
{
    HeldLock lock;
    if (lock.take(folder, name) != HeldLock::Take::Busy)
        folder.removeTreeUntil(name, stop);
}

} // namespace

bool isBaseFolderName(const QByteArray &name)
{
    return name == "DBF" || name == "Photo";
}

QString asideName(const QString &targetIn)
{
    const QFileInfo info(QDir::cleanPath(targetIn));
    const Folder parent = Folder::open(info.absolutePath());
    return info.absolutePath() + QLatin1Char('/') + QFile::decodeName(asideIn(parent, QFile::encodeName(info.fileName())));
}

namespace {

// The (fresh copy, target) pairs of a replacement's record; nothing when it cannot be read or
// names anything but plain names of this folder, fresh copies hidden: such a record is not acted on.
std::optional<std::vector<std::pair<QByteArray, QByteArray>>> readRecord(const Folder &folder, const QByteArray &recordName)
{
    Error unread;
    qint64 size = 0;
    const int fd = RegularFile::openForReading(folder, recordName, unread, &size);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    const int err = RegularFile::readAll(fd, bytes, 64 << 10);
    SaveFile::layer().close(fd);
    if (err != 0)
        return std::nullopt;
    std::vector<std::pair<QByteArray, QByteArray>> pairs;
    for (const QByteArray &line : bytes.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split('\t');
        if (line.trimmed().isEmpty())
            continue;
        if (parts.size() != 2 || !plainName(parts[0]) || !plainName(parts[1]) || !parts[0].startsWith('.'))
            return std::nullopt;
        pairs.emplace_back(parts[0], parts[1]);
    }
    return pairs;
}

// Puts every fresh copy a recorded replacement left waiting into its place, the folder there
// going aside (and then away, as any replaced folder); then the record goes. A record that names
// a place that is not one of places is not acted on.
void finishRecorded(const Folder &folder, const QByteArray &recordName, const Places &places)
{
    const auto record = readRecord(folder, recordName);
    if (!record)
        return;
    const std::vector<std::pair<QByteArray, QByteArray>> &pairs = *record;
    for (const auto &[fresh, target] : pairs) {
        if (!places(target))
            return;
    }
    // A replacement still running in another program holds its copies: left to it.
    for (const auto &[fresh, target] : pairs) {
        HeldLock lock;
        if (folder.kindOf(fresh) == Folder::Kind::Folder && lock.take(folder, fresh) == HeldLock::Take::Busy)
            return;
    }
    for (const auto &[fresh, target] : pairs) {
        if (folder.kindOf(fresh) != Folder::Kind::Folder)
            continue; // in its place already
        if (folder.kindOf(target) == Folder::Kind::Folder && !moveIn(folder, target, asideIn(folder, target)))
            return;
        if (!moveIn(folder, fresh, target))
            return;
    }
    SaveFile::remove(folder, recordName);
}

// Whether name is the temporary file of a record whose write was cut short.
bool isRecordTemp(const QByteArray &name)
{
    return SaveFile::isLeftoverTemp(name) && isRecord(name.left(name.lastIndexOf('.', name.size() - 5)));
}

} // namespace

Leftovers finishReplacements(const QString &folderPath, const Places &places)
{
    Leftovers left;
    const Folder folder = Folder::open(folderPath);
    std::vector<FileOps::Entry> entries;
    if (!folder.isOpen() || !folder.list(&entries))
        return left;
    for (const FileOps::Entry &e : entries) {
        if (e.kind == FileOps::EntryKind::File && isRecord(e.name))
            finishRecorded(folder, e.name, places);
        else if (e.kind == FileOps::EntryKind::File && isRecordTemp(e.name))
            left.files.push_back(e.name);
    }
    std::map<QByteArray, std::vector<std::pair<int, QByteArray>>> aside; // place -> (sequence, name)
    for (const QByteArray &name : hiddenFolders(folder)) {
        if (const Aside a = asideOf(name); a.sequence >= 0)
            aside[a.target].emplace_back(a.sequence, name);
        else if (name.endsWith(".restore") || name.endsWith(".part"))
            left.folders.push_back(name); // a copy that never took its place
    }
    for (auto &[target, folders] : aside) {
        std::sort(folders.begin(), folders.end(), std::greater<>());
        // A place taken means the replacement was complete; an empty one gets back the folder that
        // stood there last, never an older one. Only a place of this folder is given one back:
        // a folder planted under the name of another place goes as any leftover.
        const bool takeBack = places(target) && !folder.exists(target);
        for (size_t i = 0; i < folders.size(); ++i) {
            const QByteArray &name = folders[i].second;
            if (i == 0 && takeBack) {
                HeldLock lock;
                if (lock.take(folder, name) != HeldLock::Take::Busy)
                    moveIn(folder, name, target);
            } else {
                left.folders.push_back(name);
            }
        }
    }
    return left;
}

void removeLeftovers(const QString &folderPath, const Leftovers &left, const std::atomic<bool> &stop)
{
    const Folder folder = Folder::open(folderPath);
    if (!folder.isOpen())
        return;
    for (const QByteArray &name : left.files) {
        if (stop.load(std::memory_order_relaxed))
            return;
        // Still a regular file of that name: a link or a folder put there since stays.
        if (folder.kindOf(name) == Folder::Kind::File)
            folder.removeFile(name);
    }
    for (const QByteArray &name : left.folders) {
        if (stop.load(std::memory_order_relaxed))
            return;
        if (folder.kindOf(name) == Folder::Kind::Folder)
            removeUnheld(folder, name, stop);
    }
}

void finishInterrupted(const QString &folder, const Places &places)
{
    const std::atomic<bool> never = false;
    removeLeftovers(folder, finishReplacements(folder, places), never);
}

bool waitsForReplacement(const QString &folderPath, const QString &name)
{
    const Folder folder = Folder::open(folderPath);
    std::vector<FileOps::Entry> entries;
    if (!folder.isOpen() || !folder.list(&entries))
        return false;
    const QByteArray target = QFile::encodeName(name);
    for (const QByteArray &hidden : hiddenFolders(entries)) {
        if (asideOf(hidden).target == target)
            return true;
    }
    // Only a record the start acts on (finishRecorded) brings a copy to the place.
    for (const FileOps::Entry &e : entries) {
        if (e.kind != FileOps::EntryKind::File || !isRecord(e.name))
            continue;
        const auto record = readRecord(folder, e.name);
        for (const auto &[fresh, to] : record.value_or(std::vector<std::pair<QByteArray, QByteArray>>())) {
            if (to == target && folder.kindOf(fresh) == Folder::Kind::Folder)
                return true;
        }
    }
    return false;
}

void setRenameHook(RenameHook hook)
{
    renameHook() = std::move(hook);
}

void removeLeftovers(const QString &folderPath, const QString &tag)
{
    const Folder folder = Folder::open(folderPath);
    const QByteArray end = '.' + QFile::encodeName(tag);
    const std::atomic<bool> never = false;
    for (const QByteArray &name : hiddenFolders(folder)) {
        if (name.endsWith(end))
            removeUnheld(folder, name, never);
    }
}

} // namespace FolderCopy
