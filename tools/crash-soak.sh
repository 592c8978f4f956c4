#!/bin/sh
# Long run of the crash soak: kills a worker at random moments of saves, sorts, moves, deletions
# and archives on a 20 000-instrument base, RUNS times, and checks the base after each restart.
#   tools/crash-soak.sh [RUNS] [BUILD_DIR]        (defaults: 200, build)
# The seed comes from DRAVELIN_SOAK_SEED (default 1): give another to try other moments, the
# printed one to repeat a failed run.
set -eu
runs=${1:-200}
build=${2:-build}
cmake --build "$build" --target dravelin_crash_soak
exec "$build/dravelin_crash_soak" --runs "$runs" --rows 20000 --max-delay-ms 1500
