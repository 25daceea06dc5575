#pragma once

#include "engine/core/EngineExport.h"

// The kind of station in use, process-wide: -1 before any station was
// selected, 0 none found, else a podlink::LinkerKind. Set by the station
// connection when it selects a station; reported to the web server in
// addresses ("%linkerid%").
class QV_ENGINE_API LinkerType {
public:
    static constexpr int kNotSelected = -1;
    static int Get();
    static void Set(int type);
};
