#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each one for a short,
# bounded time from its seed corpus. A crash, leak or time-out fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${QV_FUZZ_SECONDS:-30}
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DQV_FUZZ=ON -DQV_BENCH=OFF -DQV_GUI=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz -j "$jobs" --target fuzz_all

for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build-fuzz/fuzz-corpus/$name
  mkdir -p "$corpus"
  seeds=fuzz/seeds/${name#fuzz_}
  [ -d "$seeds" ] || seeds=""
  echo "== $name for ${seeds:+seeded }${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
    -print_final_stats=0 "$corpus" $seeds 2>&1 | tail -n 3
done
