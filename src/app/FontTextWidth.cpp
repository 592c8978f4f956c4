/*
 * Measures the advance of each of the 256 CP1251 byte values once with the font's metrics and
 * hands the shared table to ColumnFit.
 */
#include "FontTextWidth.h"

#include "Cp1251.h"

#include <QFontMetrics>

#include <array>
#include <memory>

ColumnFit::TextWidth fontTextWidth(const QFont &font)
{
    auto advances = std::make_shared<std::array<int, 256>>();
    const QFontMetrics fm(font);
    for (int b = 0; b < 256; ++b)
        (*advances)[size_t(b)] = fm.horizontalAdvance(QChar(Cp1251::toUnicode(static_cast<unsigned char>(b))));
    return ColumnFit::Advances{std::move(advances)};
}
