/*
 * Converts between Windows-1251 bytes and UTF-16 through a 256-entry table built once from kHigh
 * and two fixed ranges; encoding reverses it with arithmetic and a search of kHigh, and the
 * storability check reports characters that would encode to '?'.
 */
#include "Cp1251.h"

#include <array>

namespace Cp1251 {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 has no character and maps to U+0098.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Byte-indexed table: toUni[b] is the UTF-16 unit for byte b, so decoding is one lookup per byte.
struct Tables {
    std::array<char16_t, 256> toUni{};
    Tables()
    {
        for (int b = 0; b < 0x80; ++b)
            toUni[b] = char16_t(b);
        for (int b = 0x80; b < 0xC0; ++b)
            toUni[b] = kHigh[b - 0x80];
        for (int b = 0xC0; b < 0x100; ++b)
            toUni[b] = char16_t(0x0410 + b - 0xC0);
    }
};

const Tables &tables()
{
    // Built on the first call only; C++ makes this initialisation thread-safe.
    static const Tables t;
    return t;
}

} // namespace

char16_t toUnicode(unsigned char byte)
{
    return tables().toUni[byte];
}

unsigned char fromUnicode(char16_t ch)
{
    if (ch < 0x80)
        return static_cast<unsigned char>(ch);
    // Example: U+0416 gives 0x16 + 0xC0 = 0xD6.
    if (ch >= 0x0410 && ch <= 0x044F)
        return static_cast<unsigned char>(ch - 0x0410 + 0xC0);
    // Characters from kHigh, at most 64 comparisons; U+0098 returns 0x98, so that byte
    // round-trips.
    for (int i = 0; i < 64; ++i) {
        if (kHigh[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

QString decode(QByteArrayView bytes)
{
    // One UTF-16 unit per byte, so the output is as long as the input and every slot is written
    // below.
    QString out(bytes.size(), Qt::Uninitialized);
    auto *dst = reinterpret_cast<char16_t *>(out.data());
    const auto &table = tables().toUni;
    const auto *src = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i)
        dst[i] = table[src[i]];
    return out;
}

void encodeAppend(QStringView text, QByteArray &out)
{
    const qsizetype start = out.size();
    // Resized once up front: each character becomes exactly one byte, '?' for any character
    // without one.
    out.resize(start + text.size());
    char *dst = out.data() + start;
    const char16_t *src = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        dst[i] = static_cast<char>(fromUnicode(src[i]));
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    encodeAppend(text, out);
    return out;
}

QStringList missingCharacters(QStringView text)
{
    QStringList missing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        // A typed '?' is storable; any other character that encodes to '?' is missing.
        if (ch == u'?' || fromUnicode(ch) != '?')
            continue;
        qsizetype length = 1;
        // A surrogate pair is reported as one two-unit string and its low half skipped; a lone
        // surrogate counts alone.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode()))
            length = 2;
        const QString c = text.mid(i, length).toString();
        if (!missing.contains(c))
            missing.append(c);
        i += length - 1;
    }
    return missing;
}

Error checkStorable(QStringView text)
{
    const QStringList missing = missingCharacters(text);
    if (missing.isEmpty())
        return std::nullopt;
    // Two missing characters X and Y are quoted as "X", "Y" and take the plural wording below.
    const QString quoted = QLatin1Char('"') + missing.join(QStringLiteral("\", \"")) + QLatin1Char('"');
    const QString what = missing.size() == 1
        ? QStringLiteral("Знак %1 не может быть записан в базу: в кодировке её файлов (Windows-1251) его нет.\r"
                         "Замените его другим и повторите.")
        : QStringLiteral("Знаки %1 не могут быть записаны в базу: в кодировке её файлов (Windows-1251) их нет.\r"
                         "Замените их другими и повторите.");
    return what.arg(quoted);
}

} // namespace Cp1251
