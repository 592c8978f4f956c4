#pragma once

#include "TextLines.h"

#include <QString>
#include <QStringList>

#include <optional>

// The skins shipped in the program's "Skin" folder: "SkinList.txt" names them, one a line, and
// each is a style sheet "<name>.qss" beside the list.
namespace Skins {

QString folder(const QString &progDir);
TextLines::Read names(const QString &progDir);
// The style sheet of a listed skin; nothing for a name that is not listed or has no file, or
// when the list cannot be read.
std::optional<QString> styleSheet(const QString &progDir, const QString &name);

} // namespace Skins
