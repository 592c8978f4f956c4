#include "TextLines.h"

#include "Cp1251.h"
#include "RegularFile.h"
#include "SaveFile.h"

namespace TextLines {

QStringList read(const QString &path, Error *failure)
{
    RegularFile::Contents file = RegularFile::read(path);
    if (failure)
        *failure = std::move(file.failure);
    QStringList lines;
    forEachLine(file.bytes, [&](QByteArrayView l) { lines.append(Cp1251::decode(l)); });
    return lines;
}

QString line(const QStringList &lines, int index)
{
    return index >= 0 && index < lines.size() ? lines[index] : QString();
}

QString readLine(const QString &path, int index)
{
    return line(read(path), index);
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
