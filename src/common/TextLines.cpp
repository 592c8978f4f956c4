/*
 * Reads, checks, decodes and writes Windows-1251 line lists. A Read is built only through its
 * three factories, so a failed read carries no lines. read() goes from the file's bytes through
 * the line-count check to decoding. readSmall() reads only a bounded prefix. Writing and appending
 * encode every line with CR LF and go through SaveFile.
 */
#include "TextLines.h"

#include "Cp1251.h"
#include "RegularFile.h"
#include "SaveFile.h"

#include <cerrno>

namespace TextLines {

Read Read::found(const QString &path, QByteArray bytes)
{
    Read r;
    r.m_state = State::Found;
    r.m_path = path;
    // Decoding must come before the move below, which empties `bytes`.
    r.m_lines = decodeLines(bytes);
    r.m_bytes = std::move(bytes);
    return r;
}

Read Read::missing(const QString &path)
{
    Read r;
    r.m_state = State::Missing;
    r.m_path = path;
    return r;
}

Read Read::failed(const QString &path, QString why)
{
    Read r;
    r.m_state = State::Failed;
    r.m_path = path;
    r.m_failure = std::move(why);
    return r;
}

Error Read::notFound() const
{
    // A missing file gets an ENOENT failure naming the path; a found read returns its empty
    // m_failure.
    if (m_state == State::Missing)
        return RegularFile::failure(m_path, "открыть", ENOENT);
    return m_failure;
}

void Read::requireRead() const
{
    // A caller that reached here past a failed read would go on as if the list were empty.
    if (m_state == State::Failed)
        qFatal("TextLines::Read: the lines of a failed read of %s were asked for", qPrintable(m_path));
}

const QStringList &Read::lines() const
{
    requireRead();
    return m_lines;
}

QString Read::line(int index) const
{
    return TextLines::line(lines(), index);
}

const QByteArray &Read::bytes() const
{
    requireRead();
    return m_bytes;
}

Read read(const QString &path)
{
    RegularFile::Contents file = RegularFile::read(path);
    // The failure is tested before `found`, so any reported failure makes a Failed read rather
    // than a Missing one.
    if (file.failure)
        return Read::failed(path, std::move(*file.failure));
    if (!file.found)
        return Read::missing(path);
    // Counting before decoding means an oversized list builds no per-line strings.
    if (Error tooMany = checkLineCount(file.bytes, path))
        return Read::failed(path, std::move(*tooMany));
    return Read::found(path, std::move(file.bytes));
}

Error checkLineCount(QByteArrayView bytes, const QString &path)
{
    qsizetype count = 0;
    // The walk stops at line MaxLines + 1, so the count exceeds MaxLines exactly when the file is
    // too long, without scanning its rest.
    forEachLine(bytes, [&](QByteArrayView) { return ++count <= MaxLines; });
    if (count > MaxLines)
        return RegularFile::failure(path, "прочитать", EFBIG);
    return std::nullopt;
}

QStringList firstLines(QByteArrayView bytes, int count)
{
    QStringList lines;
    if (count <= 0)
        return lines;
    forEachLine(bytes, [&](QByteArrayView l) {
        lines.append(Cp1251::decode(l));
        // With count 3, the third line makes the size 3 and the walk stops.
        return lines.size() < count;
    });
    return lines;
}

Read readSmall(const QString &path)
{
    Error why;
    const int fd = RegularFile::openForReading(path, why);
    if (fd < 0)
        return why ? Read::failed(path, std::move(*why)) : Read::missing(path);
    QByteArray bytes;
    const int error = RegularFile::readAll(fd, bytes, SmallFileBound);
    // Closing before the error check releases the descriptor on both paths.
    SaveFile::layer().close(fd);
    // A longer file keeps its first bytes: only they are wanted.
    if (error != 0 && error != EFBIG)
        return Read::failed(path, RegularFile::failure(path, "прочитать", error));
    return Read::found(path, std::move(bytes));
}

QString line(const QStringList &lines, int index)
{
    // A negative or too-large index gives an empty string, not an assertion.
    return index >= 0 && index < lines.size() ? lines[index] : QString();
}

QByteArray encodeLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines) {
        // The last line also gets CR LF; an empty list gives no bytes.
        Cp1251::encodeAppend(l, out);
        out.append("\r\n", 2);
    }
    return out;
}

QStringList decodeLines(QByteArrayView bytes)
{
    QStringList lines;
    forEachLine(bytes, [&](QByteArrayView l) { lines.append(Cp1251::decode(l)); });
    return lines;
}

Error write(const QString &path, const QStringList &lines)
{
    return SaveFile::write(path, encodeLines(lines));
}

Error appendLine(const QString &path, const QString &text, bool mustExist)
{
    return SaveFile::append(path, encodeLines({text}), mustExist);
}

} // namespace TextLines
