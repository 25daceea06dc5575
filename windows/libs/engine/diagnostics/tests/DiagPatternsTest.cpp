// The diagnostics' walks over the address lines and the bytes they write.
#include "engine/diagnostics/DiagPatterns.h"
#include "engine/station/FlashDescriptor.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using DiagPatterns::Phase;

// Equal pages from 0 up to size. When size is not a multiple of pageSize, the last page reaches
// past size.
FlashSectorList Pages(uint32_t size, uint32_t pageSize) {
    FlashSectorList list;
    for (uint32_t start = 0; start < size; start += pageSize) {
        list.sectors.push_back({start, pageSize});
    }
    return list;
}

// The walk's addresses of one phase, in walk order.
std::vector<uint32_t> AddressesOf(const std::vector<DiagPatterns::Visit>& walk, Phase phase) {
    std::vector<uint32_t> addresses;
    for (const DiagPatterns::Visit& visit : walk) {
        if (visit.phase == phase) {
            addresses.push_back(visit.address);
        }
    }
    return addresses;
}

// For each chip size the first phase has one visit per address line and the second has one more.
// Example: 0x400000 with 21 lines gives 21 visits from 2 to 0x200000, then 22 visits from 0x3FFFFE
// down to 0x1FFFFF.
TEST(DiagPatternsTest, PatternWalkDoublesUpThenClearsOneLineAtATimeFromTheTop) {
    struct Case {
        uint32_t size;
        uint32_t lines;
        size_t first, second;
        uint32_t lastFirst, firstSecond, lastSecond;
    } cases[] = {
        {0x400000, 21, 21, 22, 0x200000, 0x3FFFFE, 0x1FFFFF},
        {0x200000, 20, 20, 21, 0x100000, 0x1FFFFE, 0x0FFFFF},
        {0x80000, 18, 18, 19, 0x40000, 0x7FFFE, 0x3FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const auto walk = DiagPatterns::PatternWalk(c.size);
        const auto first = AddressesOf(walk, Phase::First);
        const auto second = AddressesOf(walk, Phase::Second);
        EXPECT_EQ(DiagPatterns::AddressLines(c.size), c.lines);
        ASSERT_EQ(first.size(), c.first);
        ASSERT_EQ(second.size(), c.second);
        EXPECT_EQ(first.front(), 2u);
        EXPECT_EQ(first.back(), c.lastFirst);
        EXPECT_EQ(second.front(), c.firstSecond);
        EXPECT_EQ(second[1], c.size - 1 - 2) << "bit 1 cleared, bit 0 set again";
        EXPECT_EQ(second.back(), c.lastSecond);
        EXPECT_EQ(walk.front().phase, Phase::First) << "first phase first";
    }
}

// The expected sums are wrapped 16-bit values. Two page sizes for the same chip size give the same
// sum, so how full-coverage pages split the chip does not change the result.
TEST(DiagPatternsTest, AddressBusSumFollowsFromTheDistinctAddressesWritten) {
    struct Case {
        uint32_t size;
        uint32_t pageSize;
        uint16_t expected;
    } cases[] = {
        {0x80000, 0x10000, 55591},
        {0x80000, 0x1000, 55591},
        {0x200000, 0x10000, 54571},
        {0x400000, 0x10000, 54061},
        {0x400000, 0x20000, 54061},
        // Any other size: 0xFF for each byte, less one 0xFF for each of the
        // 2 + 19 + 20 distinct addresses of a 1 MiB chip.
        {0x100000, 0x10000, static_cast<uint16_t>((0x100000u - 41u) * 0xFFu)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const DiagPatterns::AddressBusWalk walk = DiagPatterns::AddressBusWrites(c.size);
        EXPECT_EQ(DiagPatterns::ExpectedAddressBusSum(Pages(c.size, c.pageSize), walk), c.expected);
    }
    // For 0x80000 the first list starts with 0 and the top address 0x7FFFF and ends at 0x20000, 20
    // entries in all; the second list has 19 entries ending at 0x3FFFF.
    const DiagPatterns::AddressBusWalk walk = DiagPatterns::AddressBusWrites(0x80000);
    EXPECT_EQ(walk.first.size(), 2u + 18u);
    EXPECT_EQ(walk.first[0], 0u);
    EXPECT_EQ(walk.first[1], 0x7FFFFu);
    EXPECT_EQ(walk.first.back(), 0x20000u) << "powers of two below half the chip";
    EXPECT_EQ(walk.second.size(), 19u);
    EXPECT_EQ(walk.second.back(), 0x3FFFFu);
}

// Only the 0x20000 bytes inside the two pages count. Each adds 0xFF unless a walk address falls on
// it, and the set counts an address that appears in both lists only once.
TEST(DiagPatternsTest, AddressesOutsideThePagesDoNotCount) {
    FlashSectorList pages;
    pages.sectors = {{0, 0x10000}, {0x70000, 0x10000}}; // a chip of 0x80000 with a hole
    const DiagPatterns::AddressBusWalk walk = DiagPatterns::AddressBusWrites(0x80000);
    std::set<uint32_t> inPages;
    for (const auto* part : {&walk.first, &walk.second}) {
        for (uint32_t address : *part) {
            if (address < 0x10000 || address >= 0x70000) {
                inPages.insert(address);
            }
        }
    }
    EXPECT_EQ(DiagPatterns::ExpectedAddressBusSum(pages, walk),
              static_cast<uint16_t>((0x20000u - inPages.size()) * 0xFFu));
}

// Pins single bytes of the pattern tables, the random block, the block source and the page map
// buffer, so any change to their generators shows here.
TEST(DiagPatternsTest, BytesOfTheTests) {
    const auto key1 = DiagPatterns::PatternTable(1);
    const auto key2 = DiagPatterns::PatternTable(2);
    EXPECT_EQ(key1[0], 0x7E);
    EXPECT_EQ(key1[7], 0xFF);
    EXPECT_EQ(key1[8], 0x7E) << "the walking zero repeats every 8 bytes";
    EXPECT_EQ(key2[0], 0x7D);
    EXPECT_EQ(key1[126], 0xFD ^ 1);
    EXPECT_EQ(key1[127], 0x00) << "then a walking one XOR 1, whatever the key";
    EXPECT_EQ(key2[128], 0x03);
    EXPECT_EQ(key1[254], key2[254]);

    const auto random = DiagPatterns::RandomBlock();
    EXPECT_EQ(random[0], 0x00);
    EXPECT_EQ(random[1], 0xFB);
    EXPECT_EQ(random[2], 0xF6);
    const auto source = DiagPatterns::BlockSource();
    ASSERT_EQ(source.size(), 4096u);
    EXPECT_EQ(source[1], 0xFB);
    EXPECT_EQ(source[2], 0xF6);
    // 251 * 1024 cut to 8 bits is 0.
    EXPECT_EQ(source[1024], static_cast<uint8_t>(251 * 1024));

    const auto buffer = DiagPatterns::PageMapBuffer();
    ASSERT_EQ(buffer.size(), 4096u);
    // The string comparison stops at the zero checked at byte 23, so the text is 23 characters
    // long.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data())), "test 2 of write ability");
    EXPECT_EQ(buffer[23], 0);
    EXPECT_EQ(buffer[24], 'F');
    EXPECT_EQ(buffer.back(), 'F');
}

} // namespace
