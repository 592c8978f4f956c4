#include "FileTransaction.h"

#include "SaveFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace FileTransaction {
namespace {

const QByteArray Header = "Dravelin transaction 1\n";

Hook &hook()
{
    static Hook h;
    return h;
}

// Each write and removal of a commit, with the test's fault put in where it asks for one. A crash
// leaves everything as it stands at that moment.
struct Writer
{
    bool crashed = false;

    Error write(const QString &path, const QByteArray &bytes) { return act(path, [&] { return SaveFile::write(path, bytes); }); }
    Error remove(const QString &path) { return act(path, [&] { return SaveFile::remove(path); }); }
    Error append(const QString &path, const QByteArray &bytes)
    {
        return act(path, [&] { return SaveFile::append(path, bytes, /*mustExist=*/true); });
    }

    template<typename F>
    Error act(const QString &path, F real)
    {
        if (crashed)
            return QStringLiteral("crashed");
        const Fault f = hook() ? hook()(path) : Fault::None;
        if (f == Fault::Crash) {
            crashed = true;
            return QStringLiteral("crashed");
        }
        if (f == Fault::Failure)
            return QStringLiteral("Не удалось записать файл %1: отказ записи").arg(QDir::toNativeSeparators(path));
        return real();
    }
};

QByteArray sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// The file's bytes, or none when it is missing. A file that exists but cannot be read is an
// error: nothing may be decided on a content that is not known.
struct Content
{
    std::optional<QByteArray> bytes;
    Error error;
};

Content readContent(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Не удалось прочитать файл %1: %2")
                                  .arg(QDir::toNativeSeparators(path),
                                       QFileInfo(path).isDir() ? QStringLiteral("это папка") : f.errorString())};
    return {f.readAll(), std::nullopt};
}

const QByteArray AppendMark = "+"; // in place of the old SHA-1

struct Entry
{
    QString name;
    qint64 oldSize = -1;
    QByteArray oldHash = "-"; // AppendMark for an append
    QByteArray bytes;         // new content, or the appended bytes

    bool isAppend() const { return oldHash == AppendMark; }
};

// Whether the append of e is in the file already: its bytes stand past the file's old end. Lines
// appended since by someone else (a reader logging in) may come before them. A file shorter than
// it was has been started anew: the bytes are looked for in the whole of it.
bool appended(const Entry &e, const QByteArray &now)
{
    return now.indexOf(e.bytes, now.size() >= e.oldSize ? qMax(e.oldSize, qint64(0)) : 0) >= 0;
}

QByteArray encode(const QList<Entry> &entries)
{
    QByteArray out = Header;
    for (const Entry &e : entries) {
        out += QByteArray::number(e.oldSize) + ' ' + e.oldHash + ' ' + QByteArray::number(e.bytes.size()) + ' '
               + sha1(e.bytes) + ' ' + e.name.toUtf8() + '\n';
    }
    out += '\n';
    for (const Entry &e : entries)
        out += e.bytes;
    out += sha1(out) + '\n';
    return out;
}

// The entries of a whole record, or none when it is cut off or not ours.
std::optional<QList<Entry>> decode(const QByteArray &record)
{
    if (record.size() < 41 || !record.endsWith('\n') || !record.startsWith(Header))
        return std::nullopt;
    const qsizetype bodyEnd = record.size() - 41;
    if (sha1(record.left(bodyEnd)) != record.mid(bodyEnd, 40))
        return std::nullopt;
    QList<Entry> entries;
    QList<QByteArray> newHashes;
    qsizetype pos = Header.size();
    while (true) {
        const qsizetype eol = record.indexOf('\n', pos);
        if (eol < 0 || eol > bodyEnd)
            return std::nullopt;
        const QByteArray line = record.mid(pos, eol - pos);
        pos = eol + 1;
        if (line.isEmpty())
            break;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5)
            return std::nullopt;
        Entry e;
        bool ok1 = false, ok2 = false;
        e.oldSize = f[0].toLongLong(&ok1);
        e.oldHash = f[1];
        const qint64 newSize = f[2].toLongLong(&ok2);
        if (!ok1 || !ok2 || newSize < 0)
            return std::nullopt;
        e.name = QString::fromUtf8(line.mid(f[0].size() + f[1].size() + f[2].size() + f[3].size() + 4));
        e.bytes.resize(newSize); // filled below
        newHashes.append(f[3]);
        entries.append(e);
    }
    for (int i = 0; i < entries.size(); ++i) {
        const qsizetype size = entries[i].bytes.size();
        if (pos + size > bodyEnd)
            return std::nullopt;
        entries[i].bytes = record.mid(pos, size);
        pos += size;
        if (sha1(entries[i].bytes) != newHashes[i])
            return std::nullopt;
    }
    if (pos != bodyEnd)
        return std::nullopt;
    return entries;
}

} // namespace

QString recordName()
{
    return QStringLiteral("Transaction.tmp");
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

Outcome commit(const QString &folderIn, const QList<Change> &changes)
{
    const QDir folder(folderIn);
    const QString record = folder.filePath(recordName());
    // A change left unfinished by an earlier failure is finished first: one record at a time.
    // Its append, if that cannot be made, is reported with this change.
    Error earlierAppend;
    if (QFileInfo::exists(record)) {
        earlierAppend = recover(folderIn);
        if (earlierAppend && QFileInfo::exists(record))
            return {false, earlierAppend, std::nullopt};
    }
    QList<Entry> entries;
    QList<std::optional<QByteArray>> olds;
    QList<Change> appends;
    for (const Change &c : changes) {
        if (c.kind == Change::Kind::Append) {
            const QFileInfo file(c.path);
            entries.append({folder.relativeFilePath(c.path), file.isFile() ? file.size() : -1, AppendMark, c.bytes});
            appends.append(c);
            continue;
        }
        Content old = readContent(c.path);
        if (old.error)
            return {false, old.error, std::nullopt};
        Entry e;
        e.name = folder.relativeFilePath(c.path);
        if (old.bytes) {
            e.oldSize = old.bytes->size();
            e.oldHash = sha1(*old.bytes);
        }
        e.bytes = c.bytes;
        entries.append(e);
        olds.append(old.bytes);
    }
    Writer w;
    if (Error e = w.write(record, encode(entries))) {
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        w.remove(record);
        return {false, e, std::nullopt};
    }
    QList<Change> replaces = changes;
    replaces.removeIf([](const Change &c) { return c.kind == Change::Kind::Append; });
    for (int i = 0; i < replaces.size(); ++i) {
        Error failed = w.write(replaces[i].path, replaces[i].bytes);
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        if (!failed)
            continue;
        // Put back what was written so far; then the change never happened.
        bool back = true;
        for (int j = 0; j < i; ++j) {
            if (olds[j])
                back = !w.write(replaces[j].path, *olds[j]) && back;
        }
        if (w.crashed)
            return {true, std::nullopt, std::nullopt};
        if (back) {
            w.remove(record);
            return {false, failed, std::nullopt};
        }
        return {true, *failed + QStringLiteral("\r\nИзменение будет завершено при следующем запуске программы."), std::nullopt};
    }
    Error appendError = earlierAppend;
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
    return {true, std::nullopt, appendError};
}

Error recover(const QString &folderIn)
{
    const QDir folder(folderIn);
    const QString record = folder.filePath(recordName());
    if (!QFileInfo::exists(record))
        return std::nullopt;
    const Content content = readContent(record);
    if (content.error)
        return content.error;
    const std::optional<QList<Entry>> entries = decode(content.bytes.value_or(QByteArray()));
    // Cut off while it was written: no file had been touched yet.
    if (!entries)
        return SaveFile::remove(record);
    for (const Entry &e : *entries) {
        if (e.isAppend())
            continue;
        const QString path = folder.filePath(e.name);
        const Content now = readContent(path);
        if (now.error)
            return now.error;
        const qint64 size = now.bytes ? now.bytes->size() : -1;
        const QByteArray hash = now.bytes ? sha1(*now.bytes) : QByteArray("-");
        if (size != e.oldSize || hash != e.oldHash)
            continue; // new already, or changed since by a later save
        if (Error err = SaveFile::write(path, e.bytes))
            return err;
    }
    // The appends come after every file is new, as in the commit.
    Error appendError;
    for (const Entry &e : *entries) {
        if (!e.isAppend())
            continue;
        const QString path = folder.filePath(e.name);
        const Content now = readContent(path);
        Error err = now.error;
        if (!err && now.bytes && !appended(e, *now.bytes))
            err = SaveFile::append(path, e.bytes, /*mustExist=*/true);
        if (err && !appendError)
            appendError = err;
    }
    if (Error err = SaveFile::remove(record))
        return err;
    return appendError;
}

} // namespace FileTransaction
