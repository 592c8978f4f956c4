/*
 * Decides whether a name can stand as a single file name. isPlain() rejects empty names, "." and
 * "..", and any name holding a separator, a Windows-forbidden character or a control character.
 * shown() renders a name for messages with control characters escaped as \xNN.
 */
#include "PlainFileName.h"

#include <algorithm>

namespace PlainFileName {

bool isForbiddenChar(QChar c)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    return forbidden.contains(c) || c.category() == QChar::Other_Control || c.unicode() < 32;
}

bool hasForbiddenChar(const QString &name)
{
    return std::any_of(name.begin(), name.end(), isForbiddenChar);
}

bool isDotName(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

bool isPlain(const QString &name)
{
    return !name.isEmpty() && !isDotName(name) && !hasForbiddenChar(name);
}

QString shown(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.unicode() < 32)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace PlainFileName
