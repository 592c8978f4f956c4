#include "NumberRegistry.h"

#include "SaveFile.h"
#include "TextLines.h"

#include <QFileInfo>

namespace NumberRegistry {

bool isNumber(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("-");
}

std::optional<QString> FindUsedNumber(const QString &file, const QString &number)
{
    if (number.isEmpty())
        return std::nullopt;
    for (const QString &line : TextLines::read(file)) {
        if (line == number)
            return line;
    }
    return std::nullopt;
}

Error AddUsedNumber(const QString &file, const QString &number)
{
    if (!QFileInfo::exists(file))
        return std::nullopt;
    return TextLines::appendLine(file, number, /*mustExist=*/true);
}

std::optional<QByteArray> withoutNumber(const QString &file, const QString &number, EmptyLines emptyLines)
{
    if (!QFileInfo::exists(file))
        return std::nullopt;
    QStringList lines = TextLines::read(file);
    if (lines.isEmpty())
        lines.append(QString()); // an empty file reads as one empty line
    QStringList kept;
    for (const QString &line : std::as_const(lines)) {
        if (line == number || (line.isEmpty() && emptyLines == EmptyLines::Drop))
            continue;
        kept.append(line);
    }
    return TextLines::encodeLines(kept);
}

Error RemoveUsedNumber(const QString &file, const QString &number, EmptyLines emptyLines)
{
    const std::optional<QByteArray> bytes = withoutNumber(file, number, emptyLines);
    if (!bytes)
        return std::nullopt;
    return SaveFile::write(file, *bytes);
}

} // namespace NumberRegistry
