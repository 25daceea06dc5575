/*
 * Builds the address walks and byte patterns the memory tests write and check. TopDown gives the
 * top-down half that both PatternWalk and AddressBusWrites end with. ExpectedAddressBusSum takes
 * an AddressBusWalk and predicts the page sum that its writes leave. The byte buffers are made
 * afresh on each call.
 */
#include "engine/diagnostics/DiagPatterns.h"

#include "engine/station/FlashDescriptor.h"

#include <cstring>
#include <set>

namespace DiagPatterns {

namespace {

constexpr std::array<uint8_t, 8> kWalkingZero = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
constexpr std::array<uint8_t, 8> kWalkingOne = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
constexpr uint32_t kAddressBits = 32;

// size - 1 with one bit after the other cleared, ending after the first
// address not above size / 2.
std::vector<uint32_t> TopDown(uint32_t size) {
    std::vector<uint32_t> addresses;
    // A size of 0 returns no addresses, so size - 1 cannot wrap to 0xFFFFFFFF.
    if (size == 0) {
        return addresses;
    }
    for (uint32_t bit = 0; bit < kAddressBits; ++bit) {
        const uint32_t address = (size - 1) & ~(uint32_t{1} << bit);
        addresses.push_back(address);
        // For 0x400000, clearing bits 0 to 20 stays above 0x200000; bit 21 gives 0x1FFFFF, the
        // 22nd and last address.
        if (address <= size / 2) {
            break;
        }
    }
    return addresses;
}

} // namespace

uint32_t AddressLines(uint32_t size) {
    uint32_t lines = 0;
    // reach is 64-bit so doubling cannot wrap; sizes below 4 give 0.
    for (uint64_t reach = 1; reach < size / 2; reach *= 2) {
        ++lines;
    }
    return lines;
}

std::vector<Visit> PatternWalk(uint32_t size) {
    std::vector<Visit> walk;
    // Address 2 is pushed even when size / 2 is below it; the 64-bit counter cannot wrap before
    // the break.
    for (uint64_t address = 2;; address *= 2) {
        walk.push_back({static_cast<uint32_t>(address), Phase::First});
        if (address >= size / 2) {
            break;
        }
    }
    for (uint32_t address : TopDown(size)) {
        walk.push_back({address, Phase::Second});
    }
    return walk;
}

std::array<uint8_t, 255> PatternTable(uint8_t key) {
    std::array<uint8_t, 255> table{};
    // Indexes 0 to 126 cycle the walking zero; from 127 the walking one restarts at 0x01, which
    // XOR 1 makes 0x00.
    for (size_t index = 0; index < 127; ++index) {
        table[index] = kWalkingZero[index % 8] ^ key;
    }
    for (size_t index = 127; index < table.size(); ++index) {
        table[index] = kWalkingOne[(index - 127) % 8] ^ 1;
    }
    return table;
}

AddressBusWalk AddressBusWrites(uint32_t size) {
    AddressBusWalk walk;
    walk.first.push_back(0);
    if (size > 0) {
        walk.first.push_back(size - 1);
    }
    // Unlike PatternWalk this starts at 1 and stops below size / 2: 21 addresses for 0x400000, as
    // AddressLines counts.
    for (uint64_t address = 1; address < size / 2; address *= 2) {
        walk.first.push_back(static_cast<uint32_t>(address));
    }
    walk.second = TopDown(size);
    return walk;
}

uint16_t ExpectedAddressBusSum(const FlashSectorList& pages, const AddressBusWalk& walk) {
    // The set merges both parts, so an address written twice takes only one byte away.
    std::set<uint32_t> written(walk.first.begin(), walk.first.end());
    written.insert(walk.second.begin(), walk.second.end());
    uint64_t erased = 0;
    for (const FlashSector& page : pages.sectors) {
        erased += page.size;
        // lower_bound starts at the page's first address; the unsigned difference stops at the
        // first address past its end.
        for (auto at = written.lower_bound(page.start); at != written.end() && *at - page.start < page.size; ++at) {
            --erased;
        }
    }
    return static_cast<uint16_t>(erased * 0xFF);
}

std::array<uint8_t, 8> WalkingZeroes() {
    return kWalkingZero;
}

std::array<uint8_t, 256> RandomBlock() {
    std::array<uint8_t, 256> block{};
    for (uint32_t index = 0; index < block.size(); ++index) {
        // Index 1 gives 0xFB; since -5 and 251 agree mod 256, these bytes equal BlockSource's
        // first 256.
        block[index] = static_cast<uint8_t>(0u - 5u * index);
    }
    return block;
}

std::vector<uint8_t> BlockSource() {
    std::vector<uint8_t> block(4096);
    for (uint32_t index = 0; index < block.size(); ++index) {
        block[index] = static_cast<uint8_t>(251u * index);
    }
    return block;
}

std::vector<uint8_t> PageMapBuffer() {
    static const char kText[] = "test 2 of write ability";
    std::vector<uint8_t> buffer(4096, 'F');
    // sizeof counts the terminating zero, so 24 bytes are copied before the F fill.
    std::memcpy(buffer.data(), kText, sizeof kText);
    return buffer;
}

} // namespace DiagPatterns
