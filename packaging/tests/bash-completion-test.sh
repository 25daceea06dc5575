#!/usr/bin/env bash
# Completes command lines of the installed programs as bash does, with the
# bash-completion helpers loaded and every completion of
# packaging/bash-completion sourced: file names with spaces come back as one
# word, option words such as -? are offered as options and never expanded
# into file names, and each program is offered only its own kind of files.
# Exits 77 (skipped) when bash-completion is not installed, except in CI.
set -uo pipefail
helpers=/usr/share/bash-completion/bash_completion
if [ ! -r "$helpers" ]; then
  echo "bash-completion-test: $helpers is missing (Debian package bash-completion; tools/install-deps.sh installs it)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
completions=$(cd "$(dirname "$0")/../bash-completion" && pwd)
# shellcheck source=/dev/null
source "$helpers"
for completion in "$completions"/*; do
  # shellcheck source=/dev/null
  source "$completion"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Files named like options show a completion that expands "-?" as a pattern.
touch -- "my game.zpk" "other.tws" "notes.txt" "-x" "-y" "doc one.spf" "cart one.xml" "out file.pdf"
mkdir "site dir"
# No print system answers: the printers offered for /pt are none.
export CUPS_SERVER=$work/no-print-system.sock

# split LINE: the words readline makes of LINE into the array `line_words`:
# blanks separate words, and ":" and "=" are words of their own. The last
# word is the one the cursor is in (empty after a blank). Escaped blanks are
# left out: only readline itself unescapes them.
split() {
  local line=$1 word="" character i
  line_words=()
  for ((i = 0; i < ${#line}; i++)); do
    character=${line:i:1}
    case $character in
    " ")
      [ -n "$word" ] && line_words+=("$word")
      word=""
      ;;
    : | =)
      [ -n "$word" ] && line_words+=("$word")
      line_words+=("$character")
      word=""
      ;;
    *) word+=$character ;;
    esac
  done
  line_words+=("$word")
}

# completions LINE: what the program's completion offers for LINE with the
# cursor at its end, one per line, sorted.
completions() {
  local line=$1 line_words function
  split "$line"
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=("${line_words[@]}")
  COMP_CWORD=$((${#line_words[@]} - 1))
  COMPREPLY=()
  function=$(complete -p "${line_words[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
  "$function" "${line_words[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

failures=0
checks=0
# expect LINE COMPLETION...: LINE completes to exactly these words.
expect() {
  local line=$1 got wanted
  shift
  got=$(completions "$line")
  wanted=$([ $# -eq 0 ] || printf '%s\n' "$@" | LC_ALL=C sort)
  checks=$((checks + 1))
  if [ "$got" != "$wanted" ]; then
    failures=$((failures + 1))
    printf 'FAIL: "%s" completes to\n%s\n  expected\n%s\n' "$line" "${got:-(nothing)}" "${wanted:-(nothing)}"
  fi
}

expect "QV2002 /burn my" "my game.zpk"
expect "QV2002 " "my game.zpk" "other.tws" "site dir"
expect "QV2002 /verify " "my game.zpk" "site dir"
expect "QV2002 -?" "-?"
expect "QV2002 /?" "/?"
expect "QV2002 /bu" "/burn"
expect "QV2002 -xd" "-xdiag"
expect "QV2002 /plug " 0 2 3 4 6 7 8
expect "Stampolo d" "doc one.spf"
expect "Stampolo -?" "-?"
expect "Stampolo -" "--help" "--version" "-?" "-h" "-p" "-pt"
expect "Stampolo /pt" "/pt"
expect "Stampolo /pt doc.spf o" "out file.pdf"
expect "zpktool l" "list"
expect "zpktool list my" "my game.zpk"
expect "zpktool create out.zpk 0x1400000:my" "my game.zpk"
expect "zpktool create --comp" "--compress"
expect "zpktool create -d " 
expect "qvstation --cartridge ca" "cart one.xml"
expect "qvstation --timing " "fast" "realistic"
expect "qvstation --tim" "--time-scale" "--timing"
expect "qvserver --root si" "site dir"
expect "qvserver --root=si" "site dir"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
