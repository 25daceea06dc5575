#pragma once

#include "engine/core/EngineExport.h"

#include <cstdint>
#include <string>
#include <vector>

// A version text such as "2.0.1.7": decimal numbers separated by single
// characters that are not digits, compared number by number, never as text.
class QV_ENGINE_API VersionNumber {
public:
    // The numbers of the text, from the left. A place without digits reads as
    // 0; a number too long for 64 bits stays at the largest value rather than
    // wrapping round.
    static std::vector<uint64_t> Parts(const std::string& text);

    // True when entry is lower than engine: at the first place where the two
    // differ, entry's number is the smaller. When either runs out before they
    // differ, entry is not lower.
    static bool IsLower(const std::string& entry, const std::string& engine);
};
