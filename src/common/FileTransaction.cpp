#include "FileTransaction.h"

#include "Folder.h"
#include "MessageText.h"
#include "PlainFileName.h"
#include "RegularFile.h"
#include "SaveFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileTransaction {
namespace {

const QByteArray Header = "Dravelin transaction 2\n";
const QByteArray HeaderWithoutOld = "Dravelin transaction 1\n";
const QString CrLf = QStringLiteral("\r\n");

Hook &hook()
{
    static Hook h;
    return h;
}

Fault ask(const QString &path)
{
    const Hook &h = hook();
    return h ? h(path) : Fault::None;
}

// Each write and removal of a commit or a recovery, with the test's fault put in where it asks
// for one. A crash leaves everything as it stands at that moment.
struct Writer
{
    bool crashed = false;

    Error write(const QString &path, const QByteArray &bytes) { return act(path, [&] { return SaveFile::write(path, bytes); }); }
    Error remove(const QString &path) { return act(path, [&] { return SaveFile::remove(path); }); }
    Error append(const QString &path, const QByteArray &bytes)
    {
        return act(path, [&] { return SaveFile::append(path, bytes, /*mustExist=*/true); });
    }
    Error create(const QString &path, const QByteArray &bytes, bool &taken)
    {
        return act(path, [&] {
            const SaveFile::CreateResult r = SaveFile::createNew(path, bytes);
            taken = !r.error && r.created == SaveFile::Created::Exists;
            return r.error;
        });
    }

    template<typename F>
    Error act(const QString &path, F real)
    {
        if (crashed)
            return QStringLiteral("crashed");
        const Fault f = ask(path);
        if (f == Fault::Crash) {
            crashed = true;
            return QStringLiteral("crashed");
        }
        if (f == Fault::Failure)
            return QStringLiteral("Не удалось записать файл %1: отказ записи").arg(QDir::toNativeSeparators(path));
        return real();
    }
};

// A plain name of the folder that is not one of the transaction's own files.
bool usable(const QString &name)
{
    return PlainFileName::isPlain(name) && name.compare(recordName(), Qt::CaseInsensitive) != 0
           && name.compare(lockName(), Qt::CaseInsensitive) != 0;
}

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// The file's bytes, or none when it is missing. A file that exists but cannot be read is an
// error: nothing may be decided on a content that is not known. Only a regular file is read, never
// through a link and never waiting on a pipe: whoever writes into a shared base must not make the
// program take another file for its own, or hang.
struct Content
{
    std::optional<QByteArray> bytes;
    Error error;
};

Content readContent(const QString &path, qint64 limit = RegularFile::DefaultLimit)
{
    RegularFile::Contents c = RegularFile::read(path, limit);
    if (c.failure)
        return {std::nullopt, c.failure};
    if (!c.found)
        return {};
    return {std::move(c.bytes), std::nullopt};
}

// A record holds the old and new contents of a few tables.
constexpr qint64 RecordLimit = 4 * RegularFile::DefaultLimit;

bool holds(const std::optional<QByteArray> &now, qint64 size, const QByteArray &hash)
{
    return now ? now->size() == size && sha1(*now) == hash : size == -1;
}

const QByteArray AppendMark = "+"; // in place of the old SHA-1
const QByteArray NoFile = "-";     // in place of a SHA-1: no file before, or none after

struct Entry
{
    QString name;
    qint64 oldSize = -1;
    QByteArray oldHash = NoFile; // AppendMark for an append
    qint64 newSize = 0;          // -1: the file is removed
    QByteArray newHash;
    QByteArray bytes;                // new content, or the appended bytes
    std::optional<QByteArray> old;   // old content of a replaced file (records of version 1: none)

    bool isAppend() const { return oldHash == AppendMark; }
    bool isRemoval() const { return newSize < 0; }
};

// Whether the append of e is in the file already: its bytes stand past the file's old end. Lines
// appended since by someone else (a reader logging in) may come before them. A file shorter than
// it was has been started anew: the bytes are looked for in the whole of it.
bool appended(const Entry &e, const QByteArray &now)
{
    return now.indexOf(e.bytes, now.size() >= e.oldSize ? qMax(e.oldSize, qint64(0)) : 0) >= 0;
}

// Whether now is what a write in place of `to` over `from` leaves when it stops early: the first
// bytes of `to` over the rest of `from`, the file as long as the longer of the two (not yet cut
// to the length of `to`). A file that did not exist is an empty `from`.
bool tornBetween(const QByteArray &now, const QByteArray &from, const QByteArray &to)
{
    qsizetype common = 0; // bytes of `to` at the start of now
    const qsizetype limit = qMin(now.size(), to.size());
    while (common < limit && now[common] == to[common])
        ++common;
    if (now.size() > from.size())
        return common == now.size();
    if (now.size() != from.size())
        return false;
    qsizetype tail = now.size(); // from here on now is `from`
    while (tail > 0 && now[tail - 1] == from[tail - 1])
        --tail;
    return tail <= common;
}

// Whether a file the record covers was torn by the change's own write in place (or by the write
// that put the old content back after a failure): it is then finished.
bool torn(const Entry &e, const QByteArray &now)
{
    if (e.old || e.oldSize < 0) {
        const QByteArray old = e.old.value_or(QByteArray());
        return tornBetween(now, old, e.bytes) || tornBetween(now, e.bytes, old);
    }
    // A record without the old content: the new bytes whole over a longer old file, or the first
    // bytes of a new content longer than the old one.
    if (now.size() == e.oldSize && e.oldSize > e.bytes.size())
        return sha1(now.left(e.bytes.size())) == e.newHash;
    return now.size() > e.oldSize && e.bytes.startsWith(now);
}

QByteArray encode(const QList<Entry> &entries)
{
    QByteArray out = Header;
    for (const Entry &e : entries) {
        out += QByteArray::number(e.oldSize) + ' ' + e.oldHash + ' ' + QByteArray::number(e.newSize) + ' ' + e.newHash
               + ' ' + e.name.toUtf8() + '\n';
    }
    out += '\n';
    for (const Entry &e : entries) {
        out += e.bytes;
        if (e.old)
            out += *e.old;
    }
    out += sha1(out) + '\n';
    return out;
}

bool isHash(const QByteArray &field)
{
    return field.size() == 40 && std::all_of(field.begin(), field.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

struct Decoded
{
    enum class State {
        Whole,
        CutOff,  // does not end with its own SHA-1: cut off while written, nothing was changed yet
        Damaged, // its SHA-1 is right but its lines do not add up: not made by a commit
        Refused, // names a file that is no plain file of the folder
    };
    State state = State::CutOff;
    QList<Entry> entries;
    QStringList refusedNames;
};

Decoded damaged()
{
    Decoded d;
    d.state = Decoded::State::Damaged;
    return d;
}

// Reads a record, checking every size against the bytes that are there before taking any.
Decoded decode(const QByteArray &record)
{
    using State = Decoded::State;
    if (record.size() < 41 || !record.endsWith('\n'))
        return {};
    const qsizetype bodyEnd = record.size() - 41;
    if (sha1(record.left(bodyEnd)) != record.mid(bodyEnd, 40))
        return {};
    const bool withOld = record.startsWith(Header);
    if (!withOld && !record.startsWith(HeaderWithoutOld))
        return damaged();
    Decoded d;
    d.state = State::Whole;
    qsizetype pos = Header.size();
    while (true) {
        const qsizetype eol = record.indexOf('\n', pos);
        if (eol < 0 || eol >= bodyEnd)
            return damaged();
        const QByteArray line = record.mid(pos, eol - pos);
        pos = eol + 1;
        if (line.isEmpty())
            break;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5)
            return damaged();
        Entry e;
        bool ok1 = false, ok2 = false;
        e.oldSize = f[0].toLongLong(&ok1);
        e.oldHash = f[1];
        e.newSize = f[2].toLongLong(&ok2);
        e.newHash = f[3];
        if (!ok1 || !ok2 || e.oldSize < -1 || e.newSize < -1)
            return damaged();
        const bool oldOk = e.isAppend() ? e.oldSize >= -1 : e.oldSize == -1 ? e.oldHash == NoFile : isHash(e.oldHash);
        const bool newOk = e.newSize == -1 ? !e.isAppend() && e.newHash == NoFile : isHash(e.newHash);
        if (!oldOk || !newOk)
            return damaged();
        const QByteArray name = line.mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4);
        e.name = QString::fromUtf8(name);
        if (!usable(e.name) || e.name.toUtf8() != name)
            d.refusedNames.append(e.name);
        d.entries.append(e);
    }
    // The contents, each size checked against what is left before it is taken.
    for (Entry &e : d.entries) {
        const qint64 size = qMax(e.newSize, qint64(0));
        if (size > bodyEnd - pos)
            return damaged();
        e.bytes = record.mid(pos, size);
        pos += size;
        if (!e.isRemoval() && sha1(e.bytes) != e.newHash)
            return damaged();
        if (withOld && !e.isAppend() && e.oldSize >= 0) {
            if (e.oldSize > bodyEnd - pos)
                return damaged();
            e.old = record.mid(pos, e.oldSize);
            pos += e.oldSize;
            if (sha1(*e.old) != e.oldHash)
                return damaged();
        }
    }
    if (pos != bodyEnd)
        return damaged();
    if (!d.refusedNames.isEmpty()) {
        d.state = State::Refused;
        d.entries.clear();
    }
    return d;
}

QString quotedNames(const QStringList &names)
{
    return MessageText::names(names);
}

// Only one commit or recovery at a time in a folder, also across programs: an exclusive lock on
// a file of its own, made for the time of the work and removed while it is still held. Whoever
// locked a file that has been removed meanwhile tries again with the one now at the path.
class FolderLock
{
public:
    explicit FolderLock(const QDir &folder)
        : m_path(QFile::encodeName(folder.filePath(lockName())))
    {
        const QString shownPath = QDir::toNativeSeparators(folder.filePath(lockName()));
        QDeadlineTimer deadline(std::chrono::seconds(30));
        bool told = false;
        while (true) {
            // Never written, only locked: opened for writing because network file systems that
            // lock by byte ranges lock only files open for writing.
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
            if (m_fd < 0) {
                error = QStringLiteral("Не удалось открыть файл %1: %2").arg(shownPath, SaveFile::reasonOf(errno));
                return;
            }
            if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return; // a file system without locks: nothing to wait for
                const Fault f = told ? Fault::None : ask(folder.filePath(lockName()));
                told = true;
                if (f != Fault::None || deadline.hasExpired()) {
                    error = QStringLiteral("Файлы базы меняет другая копия программы (занят файл %1). "
                                           "Повторите действие позже.")
                                .arg(shownPath);
                    release(false);
                    return;
                }
                ::close(m_fd);
                m_fd = -1;
                QThread::msleep(20);
                continue;
            }
            struct stat held, atPath;
            if (::fstat(m_fd, &held) == 0 && ::lstat(m_path.constData(), &atPath) == 0 && held.st_dev == atPath.st_dev
                && held.st_ino == atPath.st_ino)
                return;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() { release(true); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    Error error;

private:
    void release(bool removeFile)
    {
        if (m_fd < 0)
            return;
        if (removeFile)
            ::unlink(m_path.constData());
        ::close(m_fd);
        m_fd = -1;
    }

    QByteArray m_path;
    int m_fd = -1;
};

QString withError(const Error &first, const QString &second)
{
    return first ? *first + CrLf + CrLf + second : second;
}

struct Recovery
{
    Error error;       // the record stays
    Error refused;     // the record was set aside unfinished
    Error appendError; // the record is done, without this append
};

Recovery stays(const Error &error)
{
    return {error, std::nullopt, std::nullopt};
}

// Sets the record aside under a free numbered name; the error tells what it held and where it is.
Recovery setAside(Writer &w, const QDir &folder, const QByteArray &bytes, const Decoded &d)
{
    const QString record = folder.filePath(recordName());
    const QString why = d.state == Decoded::State::Refused
                            ? QStringLiteral("Запись незавершённого изменения %1 называет файлы не из папки данных: %2. "
                                             "Изменение не выполнено.")
                                  .arg(QDir::toNativeSeparators(record), quotedNames(d.refusedNames))
                            : QStringLiteral("Запись незавершённого изменения %1 повреждена. Изменение не выполнено.")
                                  .arg(QDir::toNativeSeparators(record));
    for (int n = 1; n <= 1000; ++n) {
        const QString aside = folder.filePath(refusedRecordPrefix() + QString::number(n) + QStringLiteral(".tmp"));
        bool taken = false;
        if (Error e = w.create(aside, bytes, taken))
            return stays(withError(why, *e));
        if (taken)
            continue;
        if (Error e = w.remove(record))
            return stays(withError(why, *e));
        return {std::nullopt, why + QStringLiteral(" Запись отложена в файл %1.").arg(QDir::toNativeSeparators(aside)),
                std::nullopt};
    }
    return stays(why + QStringLiteral(" Отложить запись не удалось: в папке данных слишком много отложенных записей."));
}

// Finishes the record of the folder, under the folder's lock.
Recovery recoverLocked(const QDir &folder)
{
    const QString record = folder.filePath(recordName());
    Writer w;
    const Content content = readContent(record, RecordLimit);
    if (content.error || !content.bytes)
        return stays(content.error);
    const QByteArray bytes = content.bytes.value_or(QByteArray());
    const Decoded d = decode(bytes);
    // Cut off while it was written: no file had been touched yet.
    if (d.state == Decoded::State::CutOff)
        return stays(w.remove(record));
    if (d.state != Decoded::State::Whole)
        return setAside(w, folder, bytes, d);
    for (const Entry &e : d.entries) {
        if (e.isAppend())
            continue;
        const QString path = folder.filePath(e.name);
        const Content now = readContent(path);
        if (now.error)
            return stays(now.error);
        if (e.isRemoval()) {
            // A file put back in place after a failure and cut short there is removed as well.
            if (holds(now.bytes, e.oldSize, e.oldHash) || (now.bytes && e.old && e.old->startsWith(*now.bytes))) {
                if (Error err = w.remove(path))
                    return stays(err);
            }
            continue; // gone already, or made anew since
        }
        if (holds(now.bytes, e.newSize, e.newHash))
            continue;
        if (holds(now.bytes, e.oldSize, e.oldHash) || (now.bytes && torn(e, *now.bytes))) {
            if (Error err = w.write(path, e.bytes))
                return stays(err);
        }
        // Otherwise changed since by a later save: that content stays.
    }
    // The appends come after every file is new, as in the commit.
    Error appendError;
    for (const Entry &e : d.entries) {
        if (!e.isAppend())
            continue;
        const QString path = folder.filePath(e.name);
        const Content now = readContent(path);
        Error err = now.error;
        if (!err && now.bytes && !appended(e, *now.bytes))
            err = w.append(path, e.bytes);
        if (w.crashed)
            return stays(err);
        if (err && !appendError)
            appendError = err;
    }
    if (Error err = w.remove(record))
        return stays(err);
    return {std::nullopt, std::nullopt, appendError};
}

const QString Unfinished = CrLf + QStringLiteral("Изменение будет завершено при следующем запуске программы.");

// After a change was undone (or never begun), its record must not make the next start carry it
// out after all: it is removed, or else made a record of nothing. False when it may still be
// carried out: the caller then says the change stands.
bool dropped(Writer &w, const QString &record)
{
    if (!w.remove(record))
        return true;
    if (w.crashed)
        return false;
    if (!w.write(record, encode({})))
        return true;
    if (w.crashed)
        return false;
    const Content left = readContent(record, RecordLimit);
    if (left.error)
        return false;
    if (!left.bytes)
        return true;
    const Decoded d = decode(*left.bytes);
    return d.state != Decoded::State::Whole || d.entries.isEmpty();
}

} // namespace

QString recordName()
{
    return QStringLiteral("Transaction.tmp");
}

QString refusedRecordPrefix()
{
    return QStringLiteral("Transaction.refused-");
}

QString lockName()
{
    return QStringLiteral("Transaction.lock");
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

Change::Basis basisOf(const TextLines::Read &read)
{
    return {read.isFound(), read.bytes()};
}

Outcome commit(const QString &folderIn, const QList<Change> &changes)
{
    const QDir folder(folderIn);
    const QString record = folder.filePath(recordName());
    for (const Change &c : changes) {
        const QString name = folder.relativeFilePath(c.path);
        if (!usable(name))
            return {false,
                    QStringLiteral("Файл %1 не лежит в папке данных %2: изменение не сделано.")
                        .arg(QDir::toNativeSeparators(PlainFileName::shown(c.path)), QDir::toNativeSeparators(folderIn)),
                    std::nullopt};
    }
    const FolderLock lock(folder);
    if (lock.error)
        return {false, lock.error, std::nullopt};
    // A change left unfinished by an earlier failure is finished first: one record at a time.
    // Its append, if that cannot be made, is reported with this change.
    const Recovery earlier = recoverLocked(folder);
    if (earlier.error)
        return {false, earlier.error, std::nullopt};
    const auto told = [&](Error e) { return earlier.refused ? Error(withError(earlier.refused, e.value_or(QString()))) : e; };

    QList<Entry> entries;
    QList<std::optional<QByteArray>> olds; // of the replaced and removed files, in order
    QList<Change> files, appends;
    for (const Change &c : changes) {
        Entry e;
        e.name = folder.relativeFilePath(c.path);
        if (c.kind == Change::Kind::Append) {
            const QFileInfo file(c.path);
            e.oldSize = file.isFile() ? file.size() : -1;
            e.oldHash = AppendMark;
            e.bytes = c.bytes;
            e.newSize = c.bytes.size();
            e.newHash = sha1(c.bytes);
            entries.append(e);
            appends.append(c);
            continue;
        }
        Content old = readContent(c.path);
        if (old.error)
            return {false, told(old.error), std::nullopt};
        if (c.basis && (c.basis->existed != old.bytes.has_value() || (old.bytes && *old.bytes != c.basis->bytes))) {
            return {false,
                    told(QStringLiteral("Файл %1 изменился после того, как был прочитан: изменение не сделано.")
                             .arg(QDir::toNativeSeparators(c.path))),
                    std::nullopt};
        }
        if (old.bytes) {
            e.oldSize = old.bytes->size();
            e.oldHash = sha1(*old.bytes);
        }
        if (c.kind == Change::Kind::Remove) {
            e.newSize = -1;
            e.newHash = NoFile;
        } else {
            e.bytes = c.bytes;
            e.newSize = c.bytes.size();
            e.newHash = sha1(c.bytes);
        }
        e.old = old.bytes;
        entries.append(e);
        olds.append(old.bytes);
        files.append(c);
    }
    Writer w;
    if (Error e = w.write(record, encode(entries))) {
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        // It may have been written whole all the same (a close that failed after the bytes).
        if (dropped(w, record))
            return {false, told(e), std::nullopt};
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        return {true, told(*e + Unfinished), std::nullopt};
    }
    const auto change = [&](int i) {
        return files[i].kind == Change::Kind::Remove ? w.remove(files[i].path) : w.write(files[i].path, files[i].bytes);
    };
    // Back to the content before the change: written again, or gone when there was none.
    const auto putBack = [&](int i) {
        Error e = olds[i] ? w.write(files[i].path, *olds[i]) : w.remove(files[i].path);
        if (!e && !w.crashed) {
            // The file that failed may have been left torn by a write in place that could not
            // put its old bytes back: only what is read back counts.
            const Content now = readContent(files[i].path);
            if (now.error || now.bytes != olds[i])
                e = now.error.value_or(QStringLiteral("Не удалось вернуть прежнее содержимое файла %1")
                                           .arg(QDir::toNativeSeparators(files[i].path)));
        }
        return e;
    };
    for (int i = 0; i < files.size(); ++i) {
        Error failed = change(i);
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        if (!failed)
            continue;
        // Put back what was changed so far, and check the failed file is as it was; then the
        // change never happened.
        bool back = true;
        for (int j = 0; j <= i; ++j) {
            const Content now = j == i ? readContent(files[j].path) : Content{};
            if (j == i && !now.error && now.bytes == olds[j])
                continue;
            back = !putBack(j) && back;
            if (w.crashed)
                return {true, std::nullopt, std::nullopt};
        }
        if (back && dropped(w, record))
            return {false, told(failed), std::nullopt};
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        return {true, told(*failed + Unfinished), std::nullopt};
    }
    Error appendError = earlier.appendError;
    for (const Change &c : std::as_const(appends)) {
        Error e = w.append(c.path, c.bytes);
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        if (e && !appendError)
            appendError = e;
    }
    // A record that cannot be removed does no harm: the next start finds every file new and
    // every append made.
    w.remove(record);
    return {true, earlier.refused, appendError};
}

namespace {

// The lock file of a program that died holding it (after its record was gone) goes, unless
// someone holds it now; nothing waits for it. Reached through the open data folder, as every file
// of the base; the file locked must still be the one at the name, as for FolderLock.
void removeLeftLock(const QString &folderPath)
{
    const Folder folder = Folder::open(folderPath);
    const QByteArray name = QFile::encodeName(lockName());
    const int fd = folder.isOpen() ? ::openat(folder.fd(), name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)
                                   : -1;
    if (fd < 0)
        return;
    struct stat held, atName;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode)
        && folder.kindOf(name, &atName) == Folder::Kind::File && held.st_dev == atName.st_dev
        && held.st_ino == atName.st_ino)
        folder.removeFile(name);
    ::close(fd);
}

} // namespace

Error recover(const QString &folderIn)
{
    const QDir folder(folderIn);
    const QFileInfo record(folder.filePath(recordName()));
    if (!record.exists() && !record.isSymLink()) {
        removeLeftLock(folderIn);
        return std::nullopt;
    }
    const FolderLock lock(folder);
    if (lock.error)
        return lock.error;
    const Recovery r = recoverLocked(folder);
    if (r.error)
        return r.error;
    return r.refused ? r.refused : r.appendError;
}

} // namespace FileTransaction
