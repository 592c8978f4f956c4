#pragma once

#include "Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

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

// The characters of text that Windows-1251 has no byte for, each once, in the order they come
// (a character outside the basic plane counts as one).
QStringList missingCharacters(QStringView text);
// The refusal of a text that would lose characters on its way into a file of the base, naming
// them; nothing when every character can be stored. Every place where typed text enters the base
// asks this before it writes, so that no "?" is ever stored that the user did not type.
Error checkStorable(QStringView text);

} // namespace Cp1251
