#include "podlink/LinkerTypes.h"
#include "podlink/protocol/Crc16Folding.h"

#include <array>

namespace podlink {
namespace {

// Every frame on the link and every range the station checks pass through
// Crc16, on both sides of the link, so it takes eight bytes a step: table k
// gives what a byte does to the register when k more bytes follow it, and the
// eight lookups of a step are independent of each other.
constexpr size_t kSlices = 8;
using CrcTables = std::array<std::array<uint16_t, 256>, kSlices>;

constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (unsigned value = 0; value < 256; ++value) {
        uint16_t crc = static_cast<uint16_t>(value << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
        tables[0][value] = crc;
    }
    for (size_t slice = 1; slice < kSlices; ++slice) {
        for (unsigned value = 0; value < 256; ++value) {
            const uint16_t previous = tables[slice - 1][value];
            tables[slice][value] = static_cast<uint16_t>((previous << 8) ^ tables[0][previous >> 8]);
        }
    }
    return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

uint16_t TableCrc16(const uint8_t* data, size_t length, uint16_t seed) {
    const auto& t = kCrcTables;
    uint16_t crc = seed;
    size_t index = 0;
    // The register meets the first two bytes of a step; the other six enter
    // it only through the tables.
    for (; index + kSlices <= length; index += kSlices) {
        const uint8_t* d = data + index;
        crc = static_cast<uint16_t>(t[7][d[0] ^ (crc >> 8)] ^ t[6][d[1] ^ (crc & 0xFF)] ^ t[5][d[2]] ^ t[4][d[3]] ^
                                    t[3][d[4]] ^ t[2][d[5]] ^ t[1][d[6]] ^ t[0][d[7]]);
    }
    for (; index < length; ++index) {
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][((crc >> 8) ^ data[index]) & 0xFF]);
    }
    return crc;
}

// Below this the set-up of the folding costs more than it saves.
constexpr size_t kFoldFrom = 64;

} // namespace

uint16_t ByteSum16(const uint8_t* data, size_t length, uint16_t seed) {
    uint32_t sum = seed;
    for (size_t index = 0; index < length; ++index) {
        sum += data[index];
    }
    return static_cast<uint16_t>(sum);
}

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t seed) {
    if (length < kFoldFrom || !crcfold::Available()) {
        return TableCrc16(data, length, seed);
    }
    const size_t blocks = length / 16;
    uint8_t remainder[16];
    crcfold::Fold(data, blocks, seed, remainder);
    const uint16_t crc = TableCrc16(remainder, sizeof(remainder), 0);
    return TableCrc16(data + blocks * 16, length - blocks * 16, crc);
}

} // namespace podlink
