#!/bin/sh
# Long run of the crash soak: kills a worker at random moments of saves, sorts, moves, deletions
# and archives on a 20 000-instrument base, RUNS times, and checks the base after each restart.
#   tools/crash-soak.sh [RUNS] [BUILD_DIR]        (defaults: 200, build)
set -eu
runs=${1:-200}
build=${2:-build}
cmake --build "$build" --target dravelin_crash_soak
exec "$build/dravelin_crash_soak" --runs "$runs" --rows 20000 --max-delay-ms 1500
