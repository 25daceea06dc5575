#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from the house style in
# .clang-format, listing the files. `tools/ci/format-check.sh --fix` formats them.
set -euo pipefail
cd "$(dirname "$0")/../.."

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/qv-format.$$; then
    grep -o '^[^:]*\.\(cpp\|h\):' /tmp/qv-format.$$ | sort -u | sed 's/:$//; s/^/not formatted: /'
    rm -f /tmp/qv-format.$$
    echo "Run tools/ci/format-check.sh --fix to format them."
    exit 1
fi
rm -f /tmp/qv-format.$$
echo "Format check: ${#files[@]} files in the house style."
