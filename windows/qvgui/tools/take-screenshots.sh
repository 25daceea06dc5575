#!/usr/bin/env bash
# Takes the README's screenshots of QV2002 under Xvfb: the progress screen and
# a confirmation dialog of the fake engine's run, the testing screen (with
# the engine's error), a plug-in start screen, and the development mode with
# its diagnostics log. Usage: take-screenshots.sh BUILD_BIN_DIR OUTPUT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
grab="$bin/../windows/qvgui/qvgui_screengrab"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$(cd "$(dirname "$0")/../../.." && pwd)

# One shot: start QV2002 with the arguments on a screen of SIZE, grab after
# DELAY_MS, end it.
shot() {
  local name=$1 size=$2 delay=$3
  shift 3
  rm -rf "$work/appdata" && mkdir -p "$work/appdata/Tollwick/Quorva"
  cp -r "$root/data/." "$work/appdata/Tollwick/Quorva/"
  QV_COMMON_APPDATA="$work/appdata" xvfb-run -a -s "-screen 0 ${size}x24" bash -c '
    "$1" "${@:4}" &
    program=$!
    "$2" "$3" "'"$delay"'"
    kill $program' _ "$bin/QV2002" "$grab" "$out/$name.png" "$@"
  echo "wrote $out/$name.png"
}

shot qv2002-progress 640x480 12600 /fake
shot qv2002-confirm 640x480 17500 /fake
shot qv2002-testing 640x480 2500 /diag
shot qv2002-plugin 640x480 2000 /plug 3
shot qv2002-diagnostics-log 1440x480 2500 /dev
