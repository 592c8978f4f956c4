#pragma once

// The text scanners (TABs of a line, line ends of a table file) have a path that reads 32 bytes
// at a time. It is compiled for AVX2, POPCNT and BMI1 and taken only on a CPU that has all three;
// any other CPU, a virtual one included, takes the plain path.

#define DRAVELIN_PRAGMA(x) _Pragma(#x)
// Functions between these two are compiled for the fast path's instruction sets. The list is the
// one FastScan.cpp checks the CPU for: change both together.
#define FAST_SCAN_BEGIN DRAVELIN_PRAGMA(GCC push_options) DRAVELIN_PRAGMA(GCC target("avx2,popcnt,bmi"))
#define FAST_SCAN_END DRAVELIN_PRAGMA(GCC pop_options)

namespace FastScan {

// Whether the scanners take the fast path now.
bool enabled();
// The CPU has every instruction set the fast path is compiled for.
bool cpuSupported();
// For tests of the plain path on a CPU that has the fast one: false sends every scanner the plain
// way, true lets the CPU decide again.
void allow(bool allowed);

} // namespace FastScan
