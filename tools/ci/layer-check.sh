#!/usr/bin/env bash
# Fails when an include in libEngine goes against its layers. The arrows point
# one way: core/ includes no other layer, cartridge/ includes core/ only, and
# content/ may include both. The engine reaches the device library through its
# public headers only (podlink/LinkerDLLBase.h, podlink/LinkerTypes.h), never
# its wire protocol or its device classes. Tests and test support are not
# checked: they may assemble any layers.
set -euo pipefail
cd "$(dirname "$0")/../.."

engine=windows/libs/engine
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

forbid "$engine/core" 'engine/(cartridge|content)/' "core/ includes no other layer"
forbid "$engine/cartridge" 'engine/content/' "cartridge/ includes core/ only"
forbid "$engine" 'podlink/(protocol/|CPodLink|PodLinkDevice|LinkChannel|SerialLine|StationClient)' \
    "the engine uses the device library's public headers only"

if [ "$status" -eq 0 ]; then
    echo "Layer check: libEngine's includes go one way (content -> cartridge -> core)."
fi
exit "$status"
