// HTTP dates in the fixed form "Sun, 06 Nov 1994 08:49:37 GMT".
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace qvserver {

std::string FormatHttpDate(std::time_t time);
// Only the fixed form is understood; anything else gives no date.
std::optional<std::time_t> ParseHttpDate(const std::string& text);

} // namespace qvserver
