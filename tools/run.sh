#!/usr/bin/env bash
# Installs, builds and starts the program from its program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program is a desktop window: without a graphical session Qt would abort on start.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "tools/run.sh: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); start it from a desktop session" >&2
  exit 1
fi
./tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target dravelin
exec ./build/program/dravelin
