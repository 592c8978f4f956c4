#include "TextLines.h"

#include "Cp1251.h"
#include "SaveFile.h"

#include <QFile>

namespace TextLines {

QStringList read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.append(Cp1251::decode(QByteArrayView(bytes).sliced(start, stop - start)));
        start = next;
    }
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
