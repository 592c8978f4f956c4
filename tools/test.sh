#!/usr/bin/env bash
# Installs what is missing, then builds and tests as CI does:
#  - build-asan: the program, its tests and the benchmarks under AddressSanitizer and
#    UndefinedBehaviorSanitizer, warnings as errors; the whole suite runs there (any finding fails
#    its test); the benchmarks are only compiled, so a change cannot break them unseen;
#  - build-release: the program alone as it ships (Release), warnings as errors, since the
#    optimiser finds warnings of its own.
# With ccache installed, a second run compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Precompiled headers are cached too (they are made afresh in every build folder); a file not
  # yet cached is compiled without a separate preprocessor run.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_DEPEND=true
fi
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVELIN_WERROR=ON -DDRAVELIN_SANITIZE=ON \
  -DDRAVELIN_BENCH=ON "${launcher[@]}"
cmake --build build-asan -j"$jobs"
# intercept_tls_get_addr=0: the leak check of GCC 12's sanitizer runtime takes a thread's dynamic TLS
# block whose address happens to sit at one offset in its page for the header of a glibc older than
# 2.25 and reads past it: the check then dies after every test passed ("Tracer caught signal 11"),
# by chance, more often on busy cores. The leak check itself stays on.
ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRAVELIN_WERROR=ON -DDRAVELIN_TESTS=OFF "${launcher[@]}"
cmake --build build-release -j"$jobs"
