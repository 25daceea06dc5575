// The upload's reading of the toy's log descriptor and its trimming of erased
// bytes, at the edges the cartridge tests do not reach.
#include "engine/web/AssessmentUpload.h"

#include "utils/errors/Status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Each case spells out one 8-byte descriptor (address, count - 1 and exponent) and the size and
// check result expected from it. The size is (count - 1 + 1) × 256 × 2^exponent: for
// "FourUnitsOf1KiB", 4 × 256 × 2^2 = 4096.
struct DescriptorCase {
    const char* name;
    uint32_t address;
    uint16_t countLessOne;
    uint8_t exponent;
    uint64_t size;
    int result;
};

// Descriptors as a cartridge holds them: the start address and count - 1 big-endian.
TEST(LogDescriptorTest, SizeIsCountTimesUnitAndOnlyALogThatFitsItsWindowIsRead) {
    // By these cases chip select 5's log window runs from 0x1400000 up to 0x1800000. A log ending
    // exactly there passes (0x17FF000 + 4096), one unit more fails, and exponents above 24 are
    // expected to read as UINT64_MAX.
    const DescriptorCase cases[] = {
        {"FourUnitsOf1KiB", 0x1430000, 3, 2, 4096, Status::Success},
        {"OneUnitOf256Bytes", 0x1430000, 0, 0, 256, Status::Success},
        {"AWholeWindow", 0x1400000, 0, 14, 0x400000, Status::Success},
        {"EndsAtItsWindowsEnd", 0x17FF000, 15, 0, 4096, Status::Success},
        {"OneUnitPastItsWindow", 0x17FF000, 16, 0, 4352, Status::PlayLogEmpty},
        {"LargerThanAnyLog", 0x1400000, 1, 14, 0x800000, Status::PlayLogEmpty},
        // 65536 units of 2^24 x 256 bytes: 2^48, far beyond 32 bits.
        {"LargestExponentThatIsMultiplied", 0x1400000, 0xFFFF, 24, uint64_t(1) << 48, Status::PlayLogEmpty},
        {"ExponentPastAnyLog", 0x1400000, 0, 25, UINT64_MAX, Status::PlayLogEmpty},
        {"OutsideEveryWindow", 0x1000000, 0, 0, 256, Status::PlayLogEmpty},
        {"NoAddress", 0, 0, 0, 256, Status::PlayLogEmpty},
        {"ErasedAddress", 0xFFFFFFFF, 0xFFFF, 0xFF, UINT64_MAX, Status::PlayLogEmpty},
    };
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The layout is the address big-endian in bytes 0-3, count - 1 big-endian in bytes 4-5 and
        // the exponent in byte 6. Byte 7 gets a value that none of the expected results depend on.
        const uint8_t bytes[8] = {uint8_t(c.address >> 24),
                                  uint8_t(c.address >> 16),
                                  uint8_t(c.address >> 8),
                                  uint8_t(c.address),
                                  uint8_t(c.countLessOne >> 8),
                                  uint8_t(c.countLessOne),
                                  c.exponent,
                                  0xA5};
        const AssessmentUpload::LogDescriptor log = AssessmentUpload::Describe(bytes);
        EXPECT_EQ(log.address, c.address);
        EXPECT_EQ(log.size, c.size);
        // The check is made on the described log, so a bad size and a bad address both end in
        // PlayLogEmpty.
        EXPECT_EQ(AssessmentUpload::CheckLog(log), c.result);
    }
}

struct TrimCase {
    const char* name;
    std::string bytes;
    uint32_t address; // of what is kept, starting from 0x1000
    std::string kept;
};

TEST(LogDescriptorTest, TrimmingDropsErasedBytesAtBothEndsOnly) {
    // The single 0xFF is built as a std::string and joined with "+", because a literal such as
    // "\xFFab" would be read as one long hex escape.
    const std::string ff(1, '\xFF');
    // Trimmed keeps the interior 0xFF bytes and moves the address on by each leading one. In
    // "BothEnds" two are dropped at the front, so 0x1000 becomes 0x1002 and "a\xFFb" remains. An
    // all-erased input keeps the start address with nothing kept.
    const TrimCase cases[] = {
        {"Nothing", "", 0x1000, ""},
        {"AllErased", ff + ff + ff, 0x1000, ""},
        {"NoneErased", "ab", 0x1000, "ab"},
        {"BothEnds", ff + ff + "a" + ff + "b" + ff, 0x1002, "a" + ff + "b"},
        {"LeadingOnly", ff + "ab", 0x1001, "ab"},
        {"TrailingOnly", "ab" + ff + ff, 0x1000, "ab"},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Ref<ZPKRecord> record =
            AssessmentUpload::Trimmed(0x1000, reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        // The record's address and length are checked against the bytes it actually holds.
        const Ref<SharedBytes> data = record->data();
        EXPECT_EQ(record->address, c.address);
        EXPECT_EQ(record->length, c.kept.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data()), data->size()), c.kept);
    }
}

} // namespace
