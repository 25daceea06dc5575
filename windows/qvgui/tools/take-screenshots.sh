#!/usr/bin/env bash
# Takes the README's screenshots of QV2002 under Xvfb: the progress screen and
# a confirmation dialog of the fake engine's run, the testing screen of a
# diagnostics run on the station emulator, a plug-in start screen, and the
# development mode with its diagnostics log.
# Usage: take-screenshots.sh BUILD_BIN_DIR OUTPUT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
grab="$bin/../windows/qvgui/qvgui_screengrab"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$(cd "$(dirname "$0")/../../.." && pwd)

# A fresh application data folder with the shipped data.
fresh_appdata() {
  rm -rf "$work/appdata" && mkdir -p "$work/appdata/Tollwick/Quorva"
  cp -r "$root/data/." "$work/appdata/Tollwick/Quorva/"
}

# One shot: start QV2002 with the arguments on a screen of SIZE, grab after
# DELAY_MS, end it. KEEP_APPDATA=1 keeps the data folder of the run before.
shot() {
  local name=$1 size=$2 delay=$3
  shift 3
  [ "${KEEP_APPDATA:-0}" = 1 ] || fresh_appdata
  QV_COMMON_APPDATA="$work/appdata" xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    "$1" "${@:4}" &
    program=$!
    "$2" "$3" "'"$delay"'"
    kill $program' _ "$bin/QV2002" "$grab" "$out/$name.png" "$@"
  echo "wrote $out/$name.png"
}

shot qv2002-progress 640x480 12600 /fake
shot qv2002-confirm 640x480 17500 /fake
# The testing screen: a short diagnostics run on the emulated station at a
# fifth of the real chips' times, after a first run taught it the time left.
station_dir="$work/station"
mkdir -p "$station_dir"
cp "$root/tools/qvstation/cartridges/am29f040.xml" "$station_dir/"
export QV_USB_STATION="$station_dir/usb.sock"
mkfifo "$station_dir/control"
"$bin/qvstation" --cartridge "$station_dir/am29f040.xml" --timing realistic --time-scale 0.2 \
  <"$station_dir/control" >/dev/null &
station=$!
exec 3>"$station_dir/control"
for _ in $(seq 100); do [ -S "$QV_USB_STATION" ] && break; sleep 0.1; done
fresh_appdata
QV_COMMON_APPDATA="$work/appdata" QT_QPA_PLATFORM=offscreen "$bin/QV2002" /diag /quiet /noweb >/dev/null ||
  echo "the learning run failed"
KEEP_APPDATA=1 shot qv2002-testing 640x480 5000 /diag /noweb
echo quit >&3
exec 3>&-
wait $station || true
unset QV_USB_STATION
shot qv2002-plugin 640x480 2000 /plug 3
shot qv2002-diagnostics-log 1440x480 2500 /dev
