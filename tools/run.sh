#!/usr/bin/env bash
# Runs the program's main job, a web content session, against the stand-in
# server and the station emulator: installs what is missing, builds, starts
# qvserver with the sample content site and qvstation with a sample
# cartridge, runs QV2002 on the sample content script (in its window when
# there is a display, quietly otherwise), which downloads the sample image and
# writes it onto the cartridge, then verifies the cartridge against the image,
# printing both exit codes (110 is success).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

bin="$PWD/build/bin"
work=$(mktemp -d)
station_pid=""
server_pid=""
cleanup() {
  if [ -n "$station_pid" ]; then kill "$station_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A private data folder with the default data, so that this run keeps its
# own log, settings and web cache.
mkdir -p "$work/appdata/Tollwick/Quorva"
cp -r data/. "$work/appdata/Tollwick/Quorva/"
export QV_COMMON_APPDATA="$work/appdata"
export QV_USB_STATION="$work/usb.sock"
# Qt wants a private runtime folder; a session without one gets this run's.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# The stand-in for the maker's server, serving the sample site at the
# address the sample scripts name (http://127.0.0.1:8602/sample/...).
sites="$PWD/build/sites"
"$bin/qvserver" --root "$sites" --port 8602 --journal "$work/server-journal.txt" >"$work/server.out" 2>&1 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/server.out" ] && break; sleep 0.1; done
if ! grep -qx 8602 "$work/server.out"; then
  echo "qvserver did not start on port 8602 (is another one running?):"; cat "$work/server.out"; exit 1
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

# The session: the script names the server's message, which names the image
# (256 KiB with an information block and an assessment log).
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  session=("$bin/QV2002" "$sites/sample/write.tws")
else
  session=("$bin/QV2002" /quiet "$sites/sample/write.tws")
fi
set +e
"${session[@]}"
session_code=$?
"$bin/QV2002" /quiet /verify "$sites/sample/write/content.zpk"
verify_code=$?
set -e
exec 3>&-

echo "QV2002 session: exit code $session_code"
echo "QV2002 verify:  exit code $verify_code"
echo "Server: $(grep -c '^#' "$work/server-journal.txt") requests, the result reported as" \
  "$(grep -o 'log.htm?result=[0-9]*' "$work/server-journal.txt" | tail -1)"
echo "Log: $(sed -n '$=' "$QV_COMMON_APPDATA/Tollwick/Quorva/QV2002.twx") lines in the run's QV2002.twx"
[ "$session_code" -eq 110 ] && [ "$verify_code" -eq 110 ]
