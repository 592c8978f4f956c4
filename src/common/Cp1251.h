#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Windows-1251, the encoding of every text file of a base. Our own table: byte order is also
// the sort order of the register, so nothing here may depend on the system's codecs.
namespace Cp1251 {

QString decode(QByteArrayView bytes);
QByteArray encode(QStringView text);
// Appends the encoding of text to out; saves one allocation per cell on hot paths.
void encodeAppend(QStringView text, QByteArray &out);
char16_t toUnicode(unsigned char byte);
// Byte for a character; '?' when Windows-1251 has no such character.
unsigned char fromUnicode(char16_t ch);

} // namespace Cp1251
