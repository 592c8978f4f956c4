#include "TextLines.h"

#include "Cp1251.h"
#include "RegularFile.h"
#include "SaveFile.h"

#include <cerrno>

namespace TextLines {

QStringList read(const QString &path, Error *failure)
{
    RegularFile::Contents file = RegularFile::read(path);
    const Error tooMany = checkLineCount(file.bytes, path);
    if (failure)
        *failure = tooMany ? tooMany : std::move(file.failure);
    if (tooMany)
        return {};
    QStringList lines;
    forEachLine(file.bytes, [&](QByteArrayView l) { lines.append(Cp1251::decode(l)); });
    return lines;
}

Error checkLineCount(QByteArrayView bytes, const QString &path)
{
    qsizetype count = 0;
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
        return lines.size() < count;
    });
    return lines;
}

QStringList readFirst(const QString &path, int count, Error *failure)
{
    Error why;
    const int fd = RegularFile::openForReading(path, why);
    QByteArray bytes;
    if (fd >= 0) {
        const int error = RegularFile::readAll(fd, bytes, SmallFileBound);
        SaveFile::layer().close(fd);
        // A longer file keeps its first bytes: only they are wanted.
        if (error != 0 && error != EFBIG) {
            why = RegularFile::failure(path, "прочитать", error);
            bytes.clear();
        }
    }
    if (failure)
        *failure = std::move(why);
    return firstLines(bytes, count);
}

QString line(const QStringList &lines, int index)
{
    return index >= 0 && index < lines.size() ? lines[index] : QString();
}

QString readLine(const QString &path, int index)
{
    return line(readFirst(path, index + 1), index);
}

QByteArray encodeLines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines) {
        Cp1251::encodeAppend(l, out);
        out.append("\r\n", 2);
    }
    return out;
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
