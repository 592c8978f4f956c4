#pragma once

#include <QByteArray>

// Buffers of many megabytes that are filled once right after they are made (the whole base as
// one text, say). Touching fresh memory a small page at a time costs a fault per 4 KB, which on
// a virtual machine can cost more than the copy itself; such a buffer asks for large pages.
namespace LargeBuffer {

// Asks for large pages for memory not touched yet (a vector just reserved).
void preferLargePages(void *data, qsizetype size);

// An uninitialised array of `size` bytes.
QByteArray allocate(qsizetype size);

// Makes room for `size` bytes in a buffer allocated as above, keeping its first `used` bytes:
// the buffer at least doubles, so filling it piece by piece copies each byte about once.
void grow(QByteArray &buffer, qsizetype used, qsizetype size);

} // namespace LargeBuffer
