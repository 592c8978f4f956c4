/*
 * Looks up, appends and removes numbers in the registry files, reading each through TextLines so
 * that a failed read is returned instead of being taken for an empty registry. rewritten builds a
 * replacement of the whole file from a single read and carries that read as its basis, so a caller
 * can commit it together with other files. RemoveUsedNumber writes the same replacement on its
 * own.
 */
#include "NumberRegistry.h"

#include "SaveFile.h"
#include "TextLines.h"

#include <QFileInfo>

namespace NumberRegistry {

bool isNumber(const QString &text)
{
    return !text.isEmpty() && text != QLatin1String("-");
}

Lookup FindUsedNumber(const QString &file, const QString &number)
{
    // An empty number matches nothing, so the file is not read at all.
    if (number.isEmpty())
        return {};
    const TextLines::Read registry = TextLines::read(file);
    if (registry.isFailed())
        return {std::nullopt, registry.failure()};
    for (const QString &line : registry.lines()) {
        if (line == number)
            return {line, std::nullopt};
    }
    return {};
}

Error AddUsedNumber(const QString &file, const QString &number)
{
    // The existence check comes first, so a missing registry stays missing and gives no error.
    if (!QFileInfo::exists(file))
        return std::nullopt;
    return TextLines::appendLine(file, number, /*mustExist=*/true);
}

Rewrite rewritten(const QString &file, const QString &removed, const QString &added, EmptyLines emptyLines)
{
    const TextLines::Read registry = TextLines::read(file);
    if (registry.isFailed())
        return {std::nullopt, registry.failure()};
    if (registry.isMissing())
        return {};
    QByteArray bytes;
    if (removed.isEmpty()) {
        // Only an addition: the lines stay as they are, byte for byte.
        bytes = registry.bytes();
        // Without the line end, an added number would join the last line: a file ending in "12"
        // with "34" added would read "1234".
        if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r'))
            bytes += "\r\n";
    } else {
        QStringList lines = registry.lines();
        if (lines.isEmpty())
            lines.append(QString()); // an empty file reads as one empty line
        QStringList kept;
        for (const QString &line : std::as_const(lines)) {
            if (line == removed || (line.isEmpty() && emptyLines == EmptyLines::Drop))
                continue;
            kept.append(line);
        }
        bytes = TextLines::encodeLines(kept);
    }
    if (!added.isEmpty())
        bytes += TextLines::encodeLines({added});
    return {FileTransaction::Change{file, bytes, FileTransaction::Change::Kind::Replace, FileTransaction::basisOf(registry)},
            std::nullopt};
}

Error RemoveUsedNumber(const QString &file, const QString &number, EmptyLines emptyLines)
{
    const Rewrite r = rewritten(file, number, QString(), emptyLines);
    // A read failure is passed on as it is; a missing registry has no change and gives no error.
    if (r.failure || !r.change)
        return r.failure;
    return SaveFile::write(file, r.change->bytes);
}

} // namespace NumberRegistry
