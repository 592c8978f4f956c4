#pragma once

#include <QString>
#include <QStringView>

// The characters an XML 1.0 document can hold. Control characters other than TAB, LF and CR,
// U+FFFE, U+FFFF and a lone half of a surrogate pair cannot be written even as a character
// reference: a reader that keeps to the rule stops at the first one and shows nothing after it.
// Text from a base can hold any of them, so every office document leaves them out.
namespace XmlChars {

constexpr bool carried(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters XML cannot carry.
QString carriedOnly(QStringView text);

} // namespace XmlChars
