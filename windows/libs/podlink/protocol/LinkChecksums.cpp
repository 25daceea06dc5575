#include "podlink/LinkerTypes.h"

#include <array>

namespace podlink {
namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        uint16_t crc = static_cast<uint16_t>(value << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        }
        table[value] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

} // namespace

uint16_t ByteSum16(const uint8_t* data, size_t length, uint16_t seed) {
    uint32_t sum = seed;
    for (size_t index = 0; index < length; ++index) {
        sum += data[index];
    }
    return static_cast<uint16_t>(sum);
}

uint16_t Crc16(const uint8_t* data, size_t length, uint16_t seed) {
    uint16_t crc = seed;
    for (size_t index = 0; index < length; ++index) {
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[index]) & 0xFF]);
    }
    return crc;
}

} // namespace podlink
