/*
 * Tests RIB::isValid and the RIB field readers against windows built byte by byte, without a
 * station. A Window is a filled buffer of RIB::kWindowSize bytes whose RIB starts at offset 256;
 * its chained setters write the version byte, the marker positions as big-endian words, and the
 * marker texts. Each case in VersionRules describes one window and whether it should be accepted,
 * so a new rule is tested by adding one line to that table.
 */
#include "engine/station/RIB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kCopyright[] = "Copyright (c)";
const char kCopied[] = "Have you copied our ROM?";
constexpr uint32_t kRib = 256;

// A window of 0x8000 bytes with a RIB built from its parts.
class Window {
public:
    // Defaults to 0xFF, so any byte the case does not set reads as blank.
    explicit Window(uint8_t fill = 0xFF) : m_bytes(RIB::kWindowSize, fill) {}

    // The version is RIB byte 2, so 0x00, 0xFF and 0xFE land at window offset 258.
    Window& version(uint8_t value) { return ribByte(2, value); }
    Window& ribByte(uint32_t offset, uint8_t value) {
        m_bytes[kRib + offset] = value;
        return *this;
    }
    Window& ribWord(uint32_t offset, uint32_t value) { return word(kRib + offset, value); }
    // Stores the high byte first and keeps only the low 16 bits: 0x1234 at 376 puts 0x12 at 376
    // and 0x34 at 377.
    Window& word(uint32_t position, uint32_t value) {
        m_bytes[position] = static_cast<uint8_t>(value >> 8);
        m_bytes[position + 1] = static_cast<uint8_t>(value);
        return *this;
    }
    // Copies without the terminating NUL, so the byte after the text keeps the window's fill.
    Window& text(uint32_t position, const char* text) {
        std::memcpy(&m_bytes[position], text, std::strlen(text));
        return *this;
    }
    // Both markers at the given positions, named in RIB bytes 4 to 7.
    Window& markers(uint32_t copyright, uint32_t copied) {
        return ribWord(4, copyright).ribWord(6, copied).text(copyright, kCopyright).text(copied, kCopied);
    }
    // Version 126's table form: positions in a table at the window offset.
    Window& markerTable(uint32_t table, uint32_t copyright, uint32_t copied) {
        // In table form the RIB words still name the defaults (bytes 1 and 0x6A make 0x016A = 362,
        // plus 419), RIB word 126 names the table, and the real positions sit at table+1 and
        // table+3.
        ribByte(4, 1).ribByte(5, 0x6A).ribWord(6, 419).ribWord(126, table);
        return word(table + 1, copyright).word(table + 3, copied).text(copyright, kCopyright).text(copied, kCopied);
    }
    bool valid() const { return RIB::isValid(m_bytes.data(), m_bytes.size()); }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

TEST(RIBTest, VersionRules) {
    struct Case {
        const char* name;
        Window window;
        bool valid;
    } cases[] = {
        {"blank window", Window(0xFF), false},
        {"zero-filled window", Window(0x00), false},
        {"128 with both markers at their defaults", Window().version(0x00).markers(362, 419), true},
        {"128 with copyright marker moved", Window().version(0x05).markers(500, 419), false},
        {"128 with second marker moved", Window().version(0x00).markers(362, 600), false},
        {"128 with the marker text wrong", Window().version(0x00).markers(362, 419).text(362, "Copyleft (c)"), false},
        {"127 with both markers moved", Window().version(0xFF).markers(1000, 2000), true},
        {"127 with a marker at its default", Window().version(0xFF).markers(362, 2000), false},
        {"127 with the second marker at its default", Window().version(0xFF).markers(1000, 419), false},
        {"unknown version 0x85", Window().version(0x85).markers(1000, 2000), false},
        {"126 table form with moved markers", Window().version(0xFE).markerTable(3000, 4000, 5000), true},
        {"126 table at the last allowed offset", Window().version(0xFE).markerTable(32749, 4000, 5000), true},
        {"126 table beyond 32749", Window().version(0xFE).markerTable(32750, 4000, 5000), false},
        {"126 table naming a default position", Window().version(0xFE).markerTable(3000, 362, 5000), false},
        {"126 table form without 419", Window().version(0xFE).markerTable(3000, 4000, 5000).ribWord(6, 420), false},
        {"126 otherwise follows 127", Window().version(0xFE).markers(1000, 2000), true},
        {"126 otherwise with 419 is invalid", Window().version(0xFE).markers(1000, 419), false},
        {"marker that would reach the window's end", Window().version(0xFF).markers(0x7FF3, 2000), false},
        {"marker just inside the window's end", Window().version(0xFF).markers(0x7FF2, 2000), true},
    };
    // SCOPED_TRACE adds the case name to any failure, since all cases share one EXPECT.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.window.valid(), c.valid);
    }
}

TEST(RIBTest, ShortWindowIsNeverValid) {
    Window window = Window().version(0x00).markers(362, 419);
    ASSERT_TRUE(window.valid());
    // The same bytes are refused when the length is one short of a window, and a null pointer is
    // refused too.
    EXPECT_FALSE(RIB::isValid(window.bytes().data(), RIB::kWindowSize - 1));
    EXPECT_FALSE(RIB::isValid(nullptr, RIB::kWindowSize));
}

TEST(RIBTest, FieldsAreBigEndian) {
    Window window;
    // packageId is read from offsets 376 to 379 and logDescriptorAddress from 344 to 347, each as
    // one 32-bit big-endian value; a blank 0xFF window gives kNoLog.
    window.word(376, 0x1234).word(378, 0x5678).word(344, 0x0040).word(346, 0x1000);
    EXPECT_EQ(RIB::packageId(window.bytes().data()), 0x12345678u);
    EXPECT_EQ(RIB::logDescriptorAddress(window.bytes().data()), 0x00401000u);
    EXPECT_EQ(RIB::logDescriptorAddress(Window().bytes().data()), RIB::kNoLog);
}

} // namespace
