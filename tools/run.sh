#!/usr/bin/env bash
# Runs the program's main job against the built-in station emulator: installs
# what is missing, builds, starts qvstation with a sample cartridge, writes a
# sample image onto it with QV2002 (in its window when there is a display,
# quietly otherwise) and verifies the cartridge, printing the exit codes
# (110 is success).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

bin="$PWD/build/bin"
work=$(mktemp -d)
station_pid=""
cleanup() {
  if [ -n "$station_pid" ]; then kill "$station_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A private data folder with the default data, so that this run keeps its
# own log and settings.
mkdir -p "$work/appdata/Tollwick/Quorva"
cp -r data/. "$work/appdata/Tollwick/Quorva/"
export QV_COMMON_APPDATA="$work/appdata"
export QV_USB_STATION="$work/usb.sock"
# Qt wants a private runtime folder; a session without one gets this run's.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# The sample cartridge: one 512 KiB AM29F040 on chip select 5, erased.
cp tools/qvstation/cartridges/am29f040.xml "$work/cartridge.xml"
mkfifo "$work/station-control"
"$bin/qvstation" --socket "$QV_USB_STATION" --cartridge "$work/cartridge.xml" --timing realistic \
  <"$work/station-control" >"$work/station.out" 2>&1 &
station_pid=$!
exec 3>"$work/station-control"
for _ in $(seq 100); do grep -q ready "$work/station.out" && break; sleep 0.1; done
grep -q ready "$work/station.out" || { echo "qvstation did not start:"; cat "$work/station.out"; exit 1; }

# The sample image: 256 KiB of content at the start of chip select 5.
head -c 262144 /dev/urandom >"$work/content.bin"
"$bin/zpktool" create --description "Sample game" "$work/sample.zpk" "0x1400000:$work/content.bin" >/dev/null

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  burn=("$bin/QV2002" /burn "$work/sample.zpk")
else
  burn=("$bin/QV2002" /quiet /burn "$work/sample.zpk")
fi
set +e
"${burn[@]}"
burn_code=$?
"$bin/QV2002" /quiet /verify "$work/sample.zpk"
verify_code=$?
set -e
exec 3>&-

echo "QV2002 burn:   exit code $burn_code"
echo "QV2002 verify: exit code $verify_code"
echo "Log: $(sed -n '$=' "$QV_COMMON_APPDATA/Tollwick/Quorva/QV2002.twx") lines in the run's QV2002.twx"
[ "$burn_code" -eq 110 ] && [ "$verify_code" -eq 110 ]
