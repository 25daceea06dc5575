#pragma once

#include <string>

namespace fitwell {

// The installer's warnings to the person installing. The library has no window,
// so a warning is one line on standard error, under the caption "Quorva".
class CUserMessage {
public:
    static void Warn(const std::string& text);
};

} // namespace fitwell
