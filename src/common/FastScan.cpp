/*
 * Decides whether the scanners take the fast path: the CPU check runs once and is cached, and a
 * flag that tests can clear overrides it.
 */
#include "FastScan.h"

#include <atomic>

namespace FastScan {

namespace {

std::atomic_bool g_allowed{true};

bool cpuHasEverySet()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
#else
    // Off x86-64 the fast path is never taken.
    return false;
#endif
}

} // namespace

bool cpuSupported()
{
    static const bool supported = cpuHasEverySet();
    return supported;
}

bool enabled()
{
    return cpuSupported() && g_allowed.load(std::memory_order_relaxed);
}

void allow(bool allowed)
{
    g_allowed = allowed;
}

} // namespace FastScan
