#pragma once

#include "Error.h"
#include "FileTransaction.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The registries of factory and inventory numbers in use anywhere in the base: one number a
// line, in the order they were given. They keep the numbers unique; an empty number and "-"
// (no number) are never registered. A registry that cannot be read is never taken for an empty
// one: it answers its failure, and nothing is written from it.
namespace NumberRegistry {

inline QString factoryFile() { return QStringLiteral("NumberFaq.bin"); }
inline QString inventoryFile() { return QStringLiteral("NumberInv.bin"); }

// A number worth registering: neither empty nor "-".
bool isNumber(const QString &text);

struct [[nodiscard]] Lookup
{
    std::optional<QString> line; // the registered line equal to the number
    Error failure;               // the registry could not be read: nothing is known
};
// The first non-empty line equal to the number (exactly, case counts), or none. A missing file
// protects nothing.
Lookup FindUsedNumber(const QString &file, const QString &number);

// Appends the number. A missing registry is left missing (nothing written, no error).
Error AddUsedNumber(const QString &file, const QString &number);

// Which lines survive a removal besides the numbers that differ: the editor drops empty lines,
// deletion and write-off keep them.
enum class EmptyLines { Drop, Keep };

struct [[nodiscard]] Rewrite
{
    std::optional<FileTransaction::Change> change; // none for a missing registry
    Error failure;                                 // the registry could not be read
};
// The registry without the number `removed` (unless empty) and with `added` (unless empty) at
// its end, for a caller that writes it together with other files: made from one read of the
// registry, which the change carries as its basis. A missing registry gets no change.
Rewrite rewritten(const QString &file, const QString &removed, const QString &added, EmptyLines emptyLines);

// Removes every line equal to the number. The registry is replaced in one step, so a failed
// rewrite leaves it whole.
Error RemoveUsedNumber(const QString &file, const QString &number, EmptyLines emptyLines);

} // namespace NumberRegistry
