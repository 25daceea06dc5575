#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <string>

// The times a signed manifest carries, written as people read them and
// always in UTC: "2026-03-01T00:00:00Z".
class QV_ENGINE_API UtcTime {
public:
    // Seconds since 1970 of such a text; false for anything else (another
    // form, a zone other than Z, a day the month does not have).
    static bool Parse(const std::string& text, int64_t& seconds);
    static std::string Format(int64_t seconds);
};
