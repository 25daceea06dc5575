#!/usr/bin/env bash
# Builds the tests with ThreadSanitizer and runs them (all, or those whose
# names match the regular expression given as the first argument). Run it on
# whatever threaded code you change.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-.}
# The build runs a sanitized program too (the picture generator), so the
# options hold for it as well.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/ci/tsan.supp"
cmake -S . -B build-tsan -G Ninja -DQV_TSAN=ON -DQV_BENCH=OFF -DQV_GUI=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-tsan -j "$(nproc)"
ctest --test-dir build-tsan --output-on-failure -j "$(nproc)" --timeout 600 -R "$filter" -LE no-sanitize
