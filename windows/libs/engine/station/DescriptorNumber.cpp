/*
 * Turns descriptor number text into values. Parse trims the text, reads it in the given base,
 * scales it by its unit to bytes and checks that it fits 32 bits. ParseDecimal reads optionally
 * negative decimal text. Both rest on ReadDigits, which rejects characters outside the base and
 * detects overflow past 64 bits.
 */
#include "engine/station/DescriptorNumber.h"

namespace {

// Bits per unit; 0 for a unit that is not in the table.
uint64_t UnitFactor(const std::string& unit) {
    struct Unit {
        const char* names[3];
        uint64_t bits;
    };
    // Names match exactly and by case, so "b" means bits, "B" means bytes, and "kb" matches
    // nothing and gives 0.
    static const Unit kUnits[] = {
        {{"bits", "bit", "b"}, 1},
        {{"B", "Byte", "Bytes"}, 8},
        {{"Kb", "Kbit", "Kbits"}, 1024},
        {{"KB", "KByte", "KBytes"}, 8192},
        {{"Mb", "Mbit", "Mbits"}, 1048576},
        {{"MB", "MByte", "MBytes"}, 8388608},
        {{"Gb", "Gbit", "Gbits"}, 1073741824},
        {{"GB", "GByte", "GBytes"}, 8589934592ull},
    };
    for (const Unit& entry : kUnits) {
        for (const char* name : entry.names) {
            if (unit == name) {
                return entry.bits;
            }
        }
    }
    return 0;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    // 99 exceeds every base up to 36, so any character that is not a letter or digit fails the
    // digit check.
    return 99;
}

// Reads digits in a base; Ignored when a character is not a digit of it,
// TooLarge past 64 bits.
DescriptorNumber::Result ReadDigits(const std::string& digits, unsigned base, uint64_t& value) {
    if (digits.empty()) {
        return DescriptorNumber::Result::Ignored;
    }
    uint64_t total = 0;
    bool tooLarge = false;
    for (char c : digits) {
        const int digit = DigitValue(c);
        if (digit >= static_cast<int>(base)) {
            return DescriptorNumber::Result::Ignored;
        }
        // Once overflow is seen the flag stays set and no more arithmetic runs, but later
        // characters are still checked, so a bad digit after an overflow gives Ignored rather than
        // TooLarge.
        tooLarge = tooLarge || __builtin_mul_overflow(total, base, &total) ||
                   __builtin_add_overflow(total, static_cast<uint64_t>(digit), &total);
    }
    if (tooLarge) {
        return DescriptorNumber::Result::TooLarge;
    }
    value = total;
    return DescriptorNumber::Result::Ok;
}

} // namespace

std::string DescriptorNumber::Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // find_last_not_of cannot return npos here, because first already found a non-blank character.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

DescriptorNumber::Result DescriptorNumber::Parse(const std::string& rawText, const std::string& baseText,
                                                 const std::string& unitText, uint32_t& value) {
    uint64_t base = 10;
    // The base attribute is itself decimal; an empty one means 10, while an unreadable one or one
    // outside 2..36 makes the whole number Ignored.
    if (!baseText.empty() && (ReadDigits(Trim(baseText), 10, base) != Result::Ok || base < 2 || base > 36)) {
        return Result::Ignored;
    }
    const uint64_t factor = UnitFactor(unitText.empty() ? "Bytes" : unitText);
    if (factor == 0) {
        return Result::Ignored;
    }
    std::string text = Trim(rawText);
    // The prefix is removed only in base 16 and only when digits follow it; "0x" alone stays, and
    // its 'x' then fails as a digit.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    uint64_t number = 0;
    const Result read = ReadDigits(text, static_cast<unsigned>(base), number);
    if (read != Result::Ok) {
        return read;
    }
    // Every factor is a power of two: bits divide, larger units multiply.
    uint64_t bytes = number / 8;
    // Bits divide and round down, so 12 bits gives 1 byte. With a factor of 8 or more, the product
    // replaces the quotient; for example, 3 KB gives 3 * 1024 = 3072.
    if (factor >= 8 && __builtin_mul_overflow(number, factor / 8, &bytes)) {
        return Result::TooLarge;
    }
    // The product may fit 64 bits but not 32; for example, 8 GB is refused here.
    if (bytes > UINT32_MAX) {
        return Result::TooLarge;
    }
    value = static_cast<uint32_t>(bytes);
    return Result::Ok;
}

DescriptorNumber::Result DescriptorNumber::ParseDecimal(const std::string& rawText, int64_t& value) {
    std::string text = Trim(rawText);
    const bool negative = !text.empty() && text[0] == '-';
    uint64_t magnitude = 0;
    const Result read = ReadDigits(negative ? text.substr(1) : text, 10, magnitude);
    if (read != Result::Ok) {
        return read;
    }
    // Only the magnitude is bounded, so callers must check the signed range themselves.
    if (magnitude > UINT32_MAX) {
        return Result::TooLarge;
    }
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return Result::Ok;
}
