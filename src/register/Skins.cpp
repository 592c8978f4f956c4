/*
 * Finds the program's skins: a list file in ProgDir's "Skin/" folder names them, and styleSheet
 * returns a listed skin's ".qss" text read as UTF-8. It refuses empty names and names holding a
 * slash or "..", names missing from the list, an unreadable list and sheets RegularFile::read does
 * not find.
 */
#include "Skins.h"

#include "RegularFile.h"
#include "TextLines.h"

#include <QFile>

namespace Skins {

QString folder(const QString &progDir)
{
    return progDir + QStringLiteral("Skin/");
}

TextLines::Read names(const QString &progDir)
{
    return TextLines::read(folder(progDir) + QStringLiteral("SkinList.txt"));
}

std::optional<QString> styleSheet(const QString &progDir, const QString &name)
{
    // Only listed names reach the file system, so a settings line cannot point elsewhere.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return std::nullopt;
    const TextLines::Read listed = names(progDir);
    if (listed.isFailed() || !listed.lines().contains(name))
        return std::nullopt;
    const RegularFile::Contents file = RegularFile::read(folder(progDir) + name + QStringLiteral(".qss"));
    if (!file.found)
        return std::nullopt;
    return QString::fromUtf8(file.bytes);
}

} // namespace Skins
