#!/usr/bin/env bash
# Fails when libEngine goes against its layers. The folders are layered in
# this order, and a folder uses only the folders before it:
#   core station flash images update web diagnostics operations
# The engine reaches the device library through its public headers only
# (podlink/LinkerDLLBase.h, podlink/LinkerTypes.h), never its wire protocol or
# its device classes; only station/ includes the device (LinkerDLLBase.h). Tests and test support are not checked: they may
# assemble any layers.
#
# Without arguments it reads the includes. Given a build folder
# (tools/ci/layer-check.sh build) it also reads the calls, after the build:
# a symbol that an engine object uses but leaves undefined must be defined by
# an object of its own folder or of a folder before it. That catches what the
# includes cannot, such as a function declared low and defined high.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Symbols are compared byte by byte.
export LC_ALL=C

engine=windows/libs/engine
layers=(core station flash images update web diagnostics operations)
status=0

# forbid FOLDER PATTERN WHY
forbid() {
    local found
    found=$(git ls-files "$1/*.h" "$1/*.cpp" | grep -v -e '/tests/' -e '/testing/' |
        xargs -r grep -n -E "^#include \"($2)" || true)
    if [ -n "$found" ]; then
        echo "$found" | sed "s|^|layer check: $3: |"
        status=1
    fi
}

for ((i = 0; i < ${#layers[@]} - 1; i++)); do
    above=$(IFS='|'; echo "${layers[*]:i+1}")
    forbid "$engine/${layers[i]}" "engine/($above)/" "${layers[i]}/ includes only the folders before it"
done
forbid "$engine" 'podlink/(protocol/|CPodLink|PodLinkDevice|LinkChannel|SerialLine|StationClient|DescriptorChannel|UsbBulkChannel|UsbContext|UsbStationList|BulkEndpoints)' \
    "the engine uses the device library's public headers only"
for layer in "${layers[@]}"; do
    if [ "$layer" != station ]; then
        forbid "$engine/$layer" 'podlink/LinkerDLLBase' "only station/ holds the device; the engine uses CLinker"
    fi
done

if [ "$status" -eq 0 ]; then
    echo "Layer check: libEngine's includes go one way (${layers[*]})."
fi

# The calls: each folder's objects, the symbols they define, and the symbols
# they use without defining them.
if [ $# -gt 0 ]; then
    objects="$1/$engine/CMakeFiles/Engine.dir"
    if [ ! -d "$objects" ]; then
        echo "layer check: no engine objects in $objects: build first"
        exit 1
    fi
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # The objects of a folder's sources as they are now: a build folder keeps
    # the objects of sources that were moved or removed since, and those must
    # not speak for the folder.
    current_objects() {
        find "$objects/$1" -name '*.cpp.o' | sort | while read -r object; do
            source="$engine/${object#"$objects"/}"
            [ -f "${source%.o}" ] && echo "$object"
        done
    }
    for layer in "${layers[@]}"; do
        mapfile -t files < <(current_objects "$layer")
        if [ ${#files[@]} -eq 0 ]; then
            echo "layer check: no objects in $objects/$layer: build first"
            exit 1
        fi
        # Only global symbols: a file's own (lower-case types) bind nothing else.
        nm -P --defined-only "${files[@]}" | awk '$2 ~ /^[A-Zuvw]$/ { print $1 }' | sort -u >"$scratch/$layer.defined"
    done
    defined=("${layers[@]/%/.defined}")
    for ((i = 0; i < ${#layers[@]}; i++)); do
        layer=${layers[i]}
        # The symbols defined in later folders and in none up to this one,
        # each with the folder that defines it.
        (cd "$scratch" && sort -u "${defined[@]:0:i+1}" -o below)
        : >"$scratch/above"
        for later in "${layers[@]:i+1}"; do
            comm -23 "$scratch/$later.defined" "$scratch/below" | sed "s|\$| $later|" >>"$scratch/above"
        done
        sort -u -o "$scratch/above" "$scratch/above"
        while read -r file; do
            nm -P -u "$file" | awk '{ print $1 }' | sort -u >"$scratch/used"
            while read -r symbol owner; do
                echo "layer check: ${file#"$objects"/} calls $(echo "$symbol" | c++filt), defined in $owner/"
                status=1
            done < <(join "$scratch/used" "$scratch/above")
        done < <(current_objects "$layer")
    done
    if [ "$status" -eq 0 ]; then
        echo "Layer check: libEngine's calls go one way (${layers[*]})."
    fi
fi
exit "$status"
