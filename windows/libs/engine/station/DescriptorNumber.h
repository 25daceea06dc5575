#pragma once

#include <cstdint>
#include <string>

// How a flash descriptor writes its numbers. A number element is text in the
// base of its "base" attribute (2 to 36, default 10; base 16 takes an
// optional 0x) times the factor of its "unit" (bits, bytes, or K, M or G of
// either; default bytes), and means bytes; a few elements hold plain
// decimal. Text that is not such a number is Ignored (the value keeps what it
// had); a number past what its value holds is TooLarge.
class DescriptorNumber {
public:
    enum class Result { Ok, Ignored, TooLarge };

    // A number element, in bytes; at most 32 bits.
    static Result Parse(const std::string& text, const std::string& base, const std::string& unit, uint32_t& value);
    // Plain decimal text, optionally negative, whose magnitude fits 32 bits.
    static Result ParseDecimal(const std::string& text, int64_t& value);
    // The text without the blanks, tabs and line ends around it.
    static std::string Trim(const std::string& text);
};
