#pragma once

// The windows that the start-up timing starts as processes of the benchmark program: runs one and
// returns its exit code when the arguments ask for it, otherwise -1.
int runStartWindow(int argc, char **argv);
