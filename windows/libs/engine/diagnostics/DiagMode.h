#pragma once

#include <cstdint>

// Which diagnostics run: the short list of 15 tests or the long one of 24,
// once or repeated until a test fails. The numbers are those of the command
// line model.
enum class DiagMode : int32_t {
    ShortDiag = 0,
    LongDiag = 1,
    LoopingLongDiag = 2,
    LoopingShortDiag = 3,
};
