#!/usr/bin/env bash
# Runs the program's main job against the built-in station emulator and
# stand-in web server: installs what is missing, builds, then runs.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
