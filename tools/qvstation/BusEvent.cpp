/*
 * Turns bus events into single text lines and back. FormatBusEvent writes the kind word, then the
 * chip select and offset, then the fields that kind needs, all as bare lowercase hex.
 * ParseBusEvent splits a line at single blanks and picks the kind from the first word and the
 * field count. It then reads each field back with the same hex rules. A program line carries its
 * bytes but not its length, so parsing sets length from the byte count.
 */
#include "BusEvent.h"

#include <algorithm>
#include <charconv>

namespace qvstation {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// std::to_chars in base 16 gives lowercase digits with no prefix or padding, so 4096 becomes
// "1000"; sixteen chars easily hold the eight digits a uint32_t can need.
std::string Hex(uint32_t value) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof(text), value, 16);
    return std::string(text, result.ptr);
}

// Two digits per byte, high nibble first, always padded: {0x0a, 0xff} becomes "0aff", which
// ParseHexBytes reads back.
std::string HexBytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// Splits at single blanks; the format never has empty fields.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Always yields at least one field: "" gives one empty field and a trailing blank gives an
    // empty last field. So callers may read fields[0], and a stray blank changes the field count
    // so that no kind matches.
    while (start <= line.size()) {
        const size_t end = std::min(line.find(' ', start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

template <typename Number>
bool ParseHex(std::string_view text, Number& value) {
    // Only a non-empty text that from_chars consumes whole and that fits Number passes: "1ff"
    // fails for a uint8_t as out of range, and "1g" fails as not fully consumed.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
    // Empty or odd-length text is refused, so a parsed program line always holds at least one
    // whole byte.
    if (text.empty() || text.size() % 2 != 0) {
        return false;
    }
    bytes.resize(text.size() / 2);
    for (size_t index = 0; index < bytes.size(); ++index) {
        if (!ParseHex(text.substr(index * 2, 2), bytes[index])) {
            return false;
        }
    }
    return true;
}

bool ParseRange(const std::vector<std::string_view>& fields, BusEvent& event) {
    // Erase, read and range-check lines share fields 1 to 3 as chip select, offset and length;
    // callers check the field count before calling.
    return ParseHex(fields[1], event.chipSelect) && ParseHex(fields[2], event.offset) &&
           ParseHex(fields[3], event.length);
}

} // namespace

BusEvent MakeBusEvent(BusEventKind kind, uint16_t chipSelect, uint32_t offset, uint32_t length) {
    BusEvent event;
    event.kind = kind;
    event.chipSelect = chipSelect;
    event.offset = offset;
    event.length = length;
    return event;
}

std::string FormatBusEvent(const BusEvent& event) {
    const std::string place = Hex(event.chipSelect) + " " + Hex(event.offset);
    // Each case writes its fields in the order ParseBusEvent expects for that kind.
    switch (event.kind) {
    case BusEventKind::Program:
        return "program " + place + " " + HexBytes(event.bytes);
    case BusEventKind::Erase:
        return "erase " + place + " " + Hex(event.length) + (event.wholeChip ? " chip" : " sector");
    case BusEventKind::Read:
        return "read " + place + " " + Hex(event.length);
    case BusEventKind::RangeCheck:
        return "range-check " + place + " " + Hex(event.length) + " " + Hex(event.mode) + " " + Hex(event.seed) + " " +
               Hex(event.result);
    }
    // Reached only for a kind outside the enumerators; the empty line it returns does not parse
    // back.
    return {};
}

bool ParseBusEvent(std::string_view line, BusEvent& event) {
    const std::vector<std::string_view> fields = Fields(line);
    // Every field is reset first, so values from an earlier parse into the same event cannot
    // linger in fields this kind never sets.
    event = BusEvent{};
    if (fields[0] == "program" && fields.size() == 4) {
        event.kind = BusEventKind::Program;
        const bool ok = ParseHex(fields[1], event.chipSelect) && ParseHex(fields[2], event.offset) &&
                        ParseHexBytes(fields[3], event.bytes);
        // Length always mirrors the bytes, as BusRecorder sets it for a run, even when an earlier
        // hex field failed and bytes stayed empty.
        event.length = static_cast<uint32_t>(event.bytes.size());
        return ok;
    }
    // The last word must be exactly "chip" or "sector"; any other word falls through to the final
    // false.
    if (fields[0] == "erase" && fields.size() == 5 && (fields[4] == "chip" || fields[4] == "sector")) {
        event.kind = BusEventKind::Erase;
        event.wholeChip = fields[4] == "chip";
        return ParseRange(fields, event);
    }
    if (fields[0] == "read" && fields.size() == 4) {
        event.kind = BusEventKind::Read;
        return ParseRange(fields, event);
    }
    if (fields[0] == "range-check" && fields.size() == 7) {
        event.kind = BusEventKind::RangeCheck;
        return ParseRange(fields, event) && ParseHex(fields[4], event.mode) && ParseHex(fields[5], event.seed) &&
               ParseHex(fields[6], event.result);
    }
    return false;
}

} // namespace qvstation
