#pragma once

#include <functional>

// How far a long command has come: `done` of `total` steps. Commands call it as they go; the
// window shows it. An empty one is never called.
using Progress = std::function<void(int done, int total)>;

inline void report(const Progress &progress, int done, int total)
{
    if (progress)
        progress(done, total);
}
