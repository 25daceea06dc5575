#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it without installing it on
# this machine: lintian (no error, and every program and library hardened as
# dpkg-buildflags asks), the files it holds (and the demonstration key it must
# not hold), its control data and maintainer scripts, the desktop entries and
# AppStream descriptions through their validators, and then the programs
# themselves, unpacked into a scratch root: QV2002 /v, quiet burns and
# verifies against the packaged qvstation, once with the user's own folders
# over the package's read-only defaults and once with a shared data folder
# made by quorva-setup --shared,
# and a web update that the installed program must refuse, shipping no key.
# Every failure says what is wrong and ends with a non-zero status.
# Usage: package-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)

fail() {
  echo "package-check: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

started=$SECONDS
work=$(mktemp -d)
station=""
server=""
cleanup() {
  local process
  for process in $station $server; do
    kill "$process" 2>/dev/null && wait "$process" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The package, made afresh so that an old one is never checked.
rm -f "$build"/package/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
}
debs=("$build"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb in $build/package, found: ${debs[*]}"
deb=${debs[0]}
echo "package-check: $(basename "$deb") ($(stat -c %s "$deb") bytes)"

# What it holds.
dpkg-deb -c "$deb" | awk '{ sub(/^\.\//, "", $6); print $6 }' >"$work/contents"
expected=(
  usr/bin/QV2002 usr/bin/Stampolo usr/bin/zpktool usr/bin/qvstation usr/bin/qvserver
  usr/lib/quorva/libUtils.so usr/lib/quorva/libPodLink.so usr/lib/quorva/libEngine.so
  usr/lib/quorva/libFitwell.so usr/libexec/quorva/quorva-setup
  usr/share/doc/quorva/copyright usr/share/doc/quorva/changelog.gz
  usr/share/quorva/data/control/base.config.xml usr/share/quorva/data/control/errors.xml
  usr/share/quorva/trusted-keys/
  usr/lib/udev/rules.d/70-quorva-station.rules
  usr/share/applications/example.tollwick.Quorva.desktop
  usr/share/applications/example.tollwick.Quorva.WriteImage.desktop
  usr/share/applications/example.tollwick.Quorva.VerifyImage.desktop
  usr/share/applications/example.tollwick.Stampolo.desktop
  usr/share/mime/packages/quorva-files.xml usr/share/mime/packages/stampolo-document.xml
  usr/share/icons/hicolor/48x48/apps/example.tollwick.Quorva.png
  usr/share/icons/hicolor/256x256/mimetypes/application-x-quorva-image.png
  usr/share/icons/hicolor/scalable/apps/example.tollwick.Stampolo.svg
  usr/share/metainfo/example.tollwick.Quorva.metainfo.xml
  usr/share/metainfo/example.tollwick.Stampolo.metainfo.xml
  usr/share/man/man1/QV2002.1.gz usr/share/man/man1/Stampolo.1.gz usr/share/man/man1/zpktool.1.gz
  usr/share/man/man1/qvstation.1.gz usr/share/man/man1/qvserver.1.gz usr/share/man/man8/quorva-setup.8.gz
  usr/share/bash-completion/completions/QV2002 usr/share/bash-completion/completions/Stampolo
  usr/share/bash-completion/completions/zpktool usr/share/bash-completion/completions/qvstation
  usr/share/bash-completion/completions/qvserver
)
missing=()
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || missing+=("$path")
done
[ ${#missing[@]} -eq 0 ] || fail "the package lacks: ${missing[*]}"
# Every default data file comes along.
data_root=$(cd "$(dirname "$0")/../.." && pwd)/data
while IFS= read -r file; do
  grep -qxF "usr/share/quorva/data/$file" "$work/contents" || missing+=("usr/share/quorva/data/$file")
done < <(cd "$data_root" && find . -type f | sed 's|^\./||')
[ ${#missing[@]} -eq 0 ] || fail "the package lacks default data: ${missing[*]}"
# No key is shipped, the build tree's demonstration key least of all.
if grep -E '(^|/)trusted-keys/.+\.pub$|demo\.pub$' "$work/contents"; then
  fail "the package ships an update key (above); it must ship none"
fi

dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package's dependencies lack Qt: $(dpkg-deb -f "$deb" Depends)"
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm; do
  [ -x "$work/control/$script" ] || fail "the package has no executable $script"
  sh -n "$work/control/$script" || fail "$script does not parse"
done
# No data folder is made for everyone: each user's data is their own.
! grep -q 'quorva-setup;' "$work/control/postinst" ||
  fail "postinst runs quorva-setup: the package must make no data folder"
# Removing the package tells udev only when a udev daemon answers, and says
# nothing where none runs (a container, a chroot, /run/udev left behind):
# postrm with a stand-in udevadm that records what it is asked.
mkdir "$work/udevadm"
cat >"$work/udevadm/udevadm" <<'EOF'
#!/bin/sh
echo "$*" >>"$UDEVADM_CALLS"
[ -n "$UDEV_ANSWERS" ] && exit 0
case "$*" in
*--ping*) echo "Failed to send a ping message: No such file or directory" >&2 ;;
*) echo "Failed to send reload request: No such file or directory" >&2 ;;
esac
exit 1
EOF
chmod +x "$work/udevadm/udevadm"
for answers in "" yes; do
  : >"$work/udevadm.calls"
  PATH="$work/udevadm:$PATH" UDEVADM_CALLS="$work/udevadm.calls" UDEV_ANSWERS=$answers \
    sh "$work/control/postrm" remove >"$work/postrm.out" 2>&1 || fail "postrm remove ended with $?"
  [ ! -s "$work/postrm.out" ] || fail "postrm remove said: $(cat "$work/postrm.out")"
  calls=$(tr '\n' ';' <"$work/udevadm.calls")
  expected="control --ping --timeout=2;"
  [ -z "$answers" ] || expected+="control --reload;"
  [ "$calls" = "$expected" ] || fail "postrm remove asked udevadm '$calls', not '$expected'"
done

# lintian: no error, and no hardening tag (every program and library is built
# with the flags of dpkg-buildflags: QV_DPKG_BUILDFLAGS).
lintian --display-info --tag-display-limit 0 --fail-on none "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian could not check the package: $(cat "$work/lintian.log")"
sed 's/^/  /' "$work/lintian.log"
if grep -E '^E: |hardening-' "$work/lintian.log" >"$work/lintian.bad"; then
  grep -q hardening- "$work/lintian.bad" && grep -q 'QV_DPKG_BUILDFLAGS:BOOL=OFF' "$build/CMakeCache.txt" &&
    echo "package-check: $build is configured with QV_DPKG_BUILDFLAGS=OFF" >&2
  fail "lintian finds errors or hardening gaps: $(tr '\n' ';' <"$work/lintian.bad")"
fi

# Unpacked as a user would have it, but under a scratch root.
root="$work/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for entry in "$usr"/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate (above)"
done
for metainfo in "$usr"/share/metainfo/*.xml; do
  appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log" >&2
    fail "$(basename "$metainfo") does not validate"
  }
done

# The programs find their own libraries, never the build tree's.
for program in "$usr"/bin/QV2002 "$usr"/bin/zpktool "$usr"/libexec/quorva/quorva-setup; do
  libraries=$(env -u LD_LIBRARY_PATH ldd "$program")
  if grep -q 'not found' <<<"$libraries"; then
    fail "$program misses libraries: $(grep 'not found' <<<"$libraries")"
  fi
  engine=$(awk '/libUtils\.so/ { print $3 }' <<<"$libraries")
  [ "$(realpath "$engine")" = "$(realpath "$usr/lib/quorva/libUtils.so")" ] ||
    fail "$program loads libUtils from '$engine' instead of the package"
done

# No display, no home of the user running the check.
export QT_QPA_PLATFORM=offscreen
export HOME="$work/home" QV_SYSFS_ROOT="$work/sysfs"
export QV_SERIAL_PORTS="" QV_USB_STATION="$work/station.sock"
unset QV_COMMON_APPDATA QV_TRUSTED_KEYS QV_DEFAULT_DATA XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME
mkdir -p "$HOME" "$QV_SYSFS_ROOT"

version=$(env -u LD_LIBRARY_PATH "$usr/bin/QV2002" /v) || fail "QV2002 /v ended with $?"
grep -q "version" <<<"$version" || fail "QV2002 /v said '$version'"

# The packaged station emulator with a blank sample cartridge, and an image
# made by the packaged zpktool.
mkdir "$work/cartridge"
cp "$usr/share/doc/quorva/cartridges/am29f040.xml" "$work/cartridge/"
mkfifo "$work/station.in"
env -u LD_LIBRARY_PATH "$usr/bin/qvstation" --cartridge "$work/cartridge/am29f040.xml" \
  --socket "$QV_USB_STATION" <"$work/station.in" >"$work/station.out" 2>&1 &
station=$!
exec 3>"$work/station.in"
for _ in $(seq 100); do
  grep -q ready "$work/station.out" 2>/dev/null && break
  kill -0 "$station" 2>/dev/null || fail "qvstation ended: $(cat "$work/station.out")"
  sleep 0.1
done
grep -q ready "$work/station.out" || fail "qvstation did not get ready"
head -c 100000 /dev/urandom >"$work/content.bin"
env -u LD_LIBRARY_PATH "$usr/bin/zpktool" create -d "package check" "$work/game.zpk" \
  "0x1400000:$work/content.bin" || fail "zpktool create ended with $?"

# burn_and_verify WHAT: a quiet burn and a quiet verify, both 110.
burn_and_verify() {
  local run
  for run in /burn /verify; do
    local status=0
    env -u LD_LIBRARY_PATH "$usr/bin/QV2002" /quiet "$run" "$work/game.zpk" >"$work/run.out" 2>&1 || status=$?
    [ "$status" -eq 110 ] || {
      cat "$work/run.out" >&2
      fail "QV2002 /quiet $run $1 ended with $status, not 110"
    }
  done
}

# The user's own folders over the package's read-only defaults: the log in
# the state folder, private.
export QV_COMMON_APPDATA="$work/no-common"
burn_and_verify "with the user's own folders"
cmp -s <(head -c 100000 "$work/cartridge/am29f040-cs5.bin") "$work/content.bin" ||
  fail "the cartridge does not hold the image after the burn"
state="$HOME/.local/state/Tollwick/Quorva"
[ -f "$state/QV2002.twx" ] || fail "the run kept no log in the user's state folder $state"
[ "$(stat -c %a "$state")" = 700 ] || fail "the state folder $state is $(stat -c %a "$state"), not 700"
[ ! -e "$QV_COMMON_APPDATA" ] || fail "a run without a shared folder made one"

# The shared data folder an administrator makes (root's here: it holds the
# runs of root itself).
export QV_COMMON_APPDATA="$work/common"
env -u LD_LIBRARY_PATH "$usr/libexec/quorva/quorva-setup" --shared >"$work/setup.out" 2>&1 || {
  cat "$work/setup.out" >&2
  fail "quorva-setup --shared ended with $?"
}
shared="$QV_COMMON_APPDATA/Tollwick/Quorva"
[ "$(stat -c %a "$shared")" = 3775 ] || fail "quorva-setup --shared left $shared $(stat -c %a "$shared"), not 3775"
burn_and_verify "with the shared data folder"
[ -f "$shared/QV2002.twx" ] || fail "the run kept no log in the shared data folder $shared"

# The web update, as a user without a shared folder.
export QV_COMMON_APPDATA="$work/no-common"
personal="$HOME/.config/Tollwick/Quorva"
mkdir -p "$personal/control"

# The build's signed sample update, served by the packaged qvserver: the
# installed program trusts no key, so it refuses the manifest (232) and
# changes nothing; with the build's demonstration key it takes the update,
# which shows that the refusal was the missing key's doing.
cp -r "$build/sites" "$work/sites"
env -u LD_LIBRARY_PATH "$usr/bin/qvserver" --root "$work/sites" >"$work/server.out" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -qE '^[0-9]+$' "$work/server.out" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || fail "qvserver ended: $(cat "$work/server.out")"
  sleep 0.1
done
port=$(grep -m1 -E '^[0-9]+$' "$work/server.out") || fail "qvserver did not say its port"
versioning_url="http://127.0.0.1:$port/update/version.xml"
printf '<configuration><nvPair><versioning-url>%s</versioning-url></nvPair></configuration>' \
  "$versioning_url" >"$personal/control/base.config.xml.updates.xml"
# A manifest is taken only from the address it was published for: the sample
# names the documented port, so it is published again for this server's.
manifest="$work/sites/update/manifest.xml"
sed -i "s|<origin>[^<]*</origin>|<origin>$versioning_url</origin>|" "$manifest"
grep -qF "<origin>$versioning_url</origin>" "$manifest" || fail "the sample manifest names no origin"
minisign -S -s "$build/update-demo-key/demo.key" -m "$manifest" -t "Quorva sample update" >/dev/null ||
  fail "the sample manifest could not be signed again"
# update EXPECTED [KEYS]: a quiet /update, trusting the keys in the folder KEYS
# when given, that must end with EXPECTED.
update() {
  local expected=$1 keys=${2:-} status=0
  local environment=(-u LD_LIBRARY_PATH)
  [ -z "$keys" ] || environment+=("QV_TRUSTED_KEYS=$keys")
  env "${environment[@]}" "$usr/bin/QV2002" /quiet /update >"$work/run.out" 2>&1 || status=$?
  [ "$status" -eq "$expected" ] || {
    cat "$work/run.out" >&2
    fail "QV2002 /quiet /update${keys:+ trusting $keys} ended with $status, not $expected"
  }
}
update 232
[ ! -e "$personal/pages/news.htm" ] || fail "the installed program took an update that no installed key signed"
update 110 "$build/bin/trusted-keys"
[ -f "$personal/pages/news.htm" ] || fail "the update signed with the build's key brought no pages/news.htm"

echo "package-check: passed in $((SECONDS - started)) s"
