#!/usr/bin/env bash
# Fails when an include in libEngine goes against its layers. The folders are
# layered in this order, and a folder includes only the folders before it:
#   core station flash images update web diagnostics operations
# The engine reaches the device library through its public headers only
# (podlink/LinkerDLLBase.h, podlink/LinkerTypes.h), never its wire protocol or
# its device classes; only station/ includes the device (LinkerDLLBase.h). Tests and test support are not checked: they may
# assemble any layers.
set -euo pipefail
cd "$(dirname "$0")/../.."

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
exit "$status"
