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
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    const char *lineStart = p;
    for (; p < end; ++p) {
        if (*p != '\n' && *p != '\r')
            continue;
        lines.append(Cp1251::decode(QByteArrayView(lineStart, p)));
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            ++p;
        lineStart = p + 1;
    }
    if (lineStart < end)
        lines.append(Cp1251::decode(QByteArrayView(lineStart, end)));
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
