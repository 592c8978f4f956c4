#pragma once

#include "Error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The registries of factory and inventory numbers in use anywhere in the base: one number a
// line, in the order they were given. They keep the numbers unique; an empty number and "-"
// (no number) are never registered.
namespace NumberRegistry {

inline QString factoryFile() { return QStringLiteral("NumberFaq.bin"); }
inline QString inventoryFile() { return QStringLiteral("NumberInv.bin"); }

// A number worth registering: neither empty nor "-".
bool isNumber(const QString &text);

// The first non-empty line equal to the number (exactly, case counts), or none. A missing file
// protects nothing.
std::optional<QString> FindUsedNumber(const QString &file, const QString &number);

// Appends the number. A missing registry is left missing (nothing written, no error).
Error AddUsedNumber(const QString &file, const QString &number);

// Which lines survive a removal besides the numbers that differ: the editor drops empty lines,
// deletion and write-off keep them.
enum class EmptyLines { Drop, Keep };

// The registry's content without the number, for a caller that writes it together with other
// files; none when the registry is missing.
std::optional<QByteArray> withoutNumber(const QString &file, const QString &number, EmptyLines emptyLines);

// Removes every line equal to the number. The registry is replaced in one step, so a failed
// rewrite leaves it whole.
Error RemoveUsedNumber(const QString &file, const QString &number, EmptyLines emptyLines);

} // namespace NumberRegistry
