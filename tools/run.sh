#!/usr/bin/env bash
# Installs, builds and starts the program from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target dravelin
exec ./build/program/dravelin
