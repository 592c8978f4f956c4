/*
 * Drops the UTF-16 units XML cannot carry, keeping each valid surrogate pair whole and removing
 * every lone half.
 */
#include "XmlChars.h"

namespace XmlChars {

QString carriedOnly(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (!c.isSurrogate() && carried(c.unicode())) {
            out += c;
        }
    }
    return out;
}

} // namespace XmlChars
