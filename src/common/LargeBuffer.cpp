/*
 * Allocates big uninitialised byte arrays and asks the kernel to back them with large pages before
 * anything touches them. grow() reallocates through allocate(), so a grown buffer gets the same
 * hint.
 */
#include "LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace LargeBuffer {

void preferLargePages(void *data, qsizetype size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t Page = uintptr_t(2) << 20;
    // The advised range is rounded inward to whole 2 MiB pages, begin up and end down. For data at
    // 0x100000 with size 5 MiB, begin is 0x200000 and end is 0x600000, so 4 MiB is advised.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + Page - 1) & ~(Page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + uintptr_t(size)) & ~(Page - 1);
    // Only a hint: a system without large pages refuses it and nothing changes.
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

QByteArray allocate(qsizetype size)
{
    QByteArray buffer(size, Qt::Uninitialized);
    preferLargePages(buffer.data(), buffer.size());
    return buffer;
}

void grow(QByteArray &buffer, qsizetype used, qsizetype size)
{
    if (size <= buffer.size())
        return;
    // The new size is at least double the old one: growing 10 MiB to 11 MiB allocates 20 MiB. Only
    // the first `used` bytes are copied and the rest stays uninitialised, so callers track `used`
    // themselves.
    QByteArray bigger = allocate(std::max(size, 2 * buffer.size()));
    if (used > 0)
        std::memcpy(bigger.data(), buffer.constData(), size_t(used));
    buffer = std::move(bigger);
}

} // namespace LargeBuffer
