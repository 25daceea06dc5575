#pragma once

#include "utils/UtilsExport.h"

#include <cstddef>
#include <string>

// The one place where narrow text (UTF-8 on Linux) and UTF-16 meet, used for
// the XML files the system writes in UTF-16. Invalid input never stops a
// conversion: each bad sequence becomes U+FFFD.
QV_UTILS_API std::string WideToNarrow(const char16_t* text, size_t length);
QV_UTILS_API std::u16string NarrowToWide(const char* text, size_t length);

inline std::string WideToNarrow(const std::u16string& text) {
    return WideToNarrow(text.data(), text.size());
}
inline std::u16string NarrowToWide(const std::string& text) {
    return NarrowToWide(text.data(), text.size());
}
