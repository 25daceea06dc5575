#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs them, the Qt programs' tests included (they run on the offscreen
# platform). Benchmarks and fuzzers are left out so the run stays short.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DQV_SANITIZE=ON -DQV_WERROR=ON -DQV_BENCH=OFF -DQV_GUI=ON \
  -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600 -LE no-sanitize
