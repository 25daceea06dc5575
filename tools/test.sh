#!/usr/bin/env bash
# Installs what is missing, checks the house style and the engine's layers
# (its includes before the build, its calls after it), builds everything and
# runs every test: the unit and end-to-end tests, then the check of the Debian
# package (made with CPack, unpacked into a scratch root and run there), then
# the sanitizer build of the unit tests, then a short run of each fuzz target.
# This is what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
tools/ci/format-check.sh
tools/ci/layer-check.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DQV_WERROR=ON
cmake --build build -j "$jobs"
# The engine's calls, read from the objects just built.
tools/ci/layer-check.sh build
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
tools/ci/package-check.sh build

tools/ci/sanitize.sh
tools/ci/fuzz.sh
echo "All tests passed."
