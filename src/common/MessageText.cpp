/*
 * Makes outside text short and visible before it enters a message. piece() escapes control
 * characters and cuts by character count. quoted(), names() and joined() build on it, bounding
 * both each item's length and how many items appear. fitted() bounds a finished message by lines
 * and characters, whatever it was built from.
 */
#include "MessageText.h"

namespace MessageText {
namespace {

const QChar Ellipsis(0x2026);

bool isControl(QChar c)
{
    // Tab, CR and LF count as control here too, so a piece always stays on one visual line.
    return c.category() == QChar::Other_Control || c.unicode() < 32;
}

} // namespace

QString piece(QStringView text, qsizetype maxChars)
{
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 1);
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is handled as one unit, so a cut never splits the
        // pair. A lone surrogate is copied on its own.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString one = isControl(c) ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                         : text.mid(i, pair ? 2 : 1).toString();
        // The bound counts UTF-16 units of the output, escapes included, and the ellipsis comes on
        // top. With maxChars 200, a 300-letter text gives 200 letters plus "…". An escape such as
        // "\x07" counts as 4 units.
        if (out.size() + one.size() > maxChars)
            return out + Ellipsis;
        out += one;
        i += pair ? 2 : 1;
    }
    return out;
}

QString quoted(QStringView text, qsizetype maxChars)
{
    return QLatin1Char('"') + piece(text, maxChars) + QLatin1Char('"');
}

QString names(const QStringList &names, qsizetype maxNames)
{
    const qsizetype shownCount = std::min(names.size(), maxNames);
    QString text;
    for (qsizetype i = 0; i < shownCount; ++i) {
        if (i > 0)
            text += QStringLiteral(", ");
        text += quoted(names[i]);
    }
    if (names.size() > shownCount)
        text += QStringLiteral(" и ещё %1").arg(names.size() - shownCount);
    return text;
}

QString joined(const QStringList &items, const QString &separator, qsizetype maxItems, qsizetype maxChars)
{
    const qsizetype shownCount = std::min(items.size(), maxItems);
    QString text;
    for (qsizetype i = 0; i < shownCount; ++i) {
        if (i > 0)
            text += separator;
        text += piece(items[i], maxChars);
    }
    if (items.size() > shownCount) {
        // The remaining count follows a line-breaking separator as its own line ("a\nb\nи ещё 3").
        // Otherwise it follows a space ("a, b и ещё 3").
        const bool breaks = separator.contains(QLatin1Char('\r')) || separator.contains(QLatin1Char('\n'));
        text += (breaks ? separator : QStringLiteral(" ")) + QStringLiteral("и ещё %1").arg(items.size() - shownCount);
    }
    return text;
}

QString fitted(const QString &message)
{
    qsizetype lineCount = 1;
    qsizetype end = 0;
    // A lone CR ends a line at once, while CR LF is counted only at its LF. The scan stops at
    // MessageChars units or at the line end that would start line MessageLines + 1.
    for (; end < message.size() && end < MessageChars; ++end) {
        const QChar c = message[end];
        if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && (end + 1 == message.size() || message[end + 1] != QLatin1Char('\n')))) {
            if (lineCount == MessageLines)
                break;
            ++lineCount;
        }
    }
    if (end == message.size())
        return message;
    // Neither half of a surrogate pair nor of a CR LF is left alone at the cut.
    if (end > 0 && message[end - 1].isHighSurrogate())
        --end;
    // Moving back before the CR keeps a CR LF together on the dropped side.
    if (end > 0 && message[end - 1] == QLatin1Char('\r') && message[end] == QLatin1Char('\n'))
        --end;
    QString out = message.left(end);
    // The ellipsis always stands on a line of its own, so the result can exceed MessageChars by up
    // to two units.
    if (!out.endsWith(QLatin1Char('\r')) && !out.endsWith(QLatin1Char('\n')))
        out += QLatin1Char('\n');
    return out + Ellipsis;
}

} // namespace MessageText
