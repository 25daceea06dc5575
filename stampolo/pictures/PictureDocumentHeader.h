#pragma once

#include <array>
#include <cstdint>
#include <span>

// The fixed 18-byte header of a picture document (".spf"), all integers
// little-endian:
//   0  magic, the bytes "IFPS" (the word 'SPFI' stored little-endian)
//   4  header length, which is also the offset of the picture table: 18
//   8  number of pictures N
//  10  8 reserved bytes, written as zero
// The picture table follows at offset 18: N absolute 32-bit file offsets,
// then the pictures' bytes one after another.
struct PictureDocumentHeader {
    static constexpr std::uint32_t kMagic = 0x53504649; // 'SPFI'
    static constexpr std::uint32_t kLength = 18;
    static constexpr std::size_t kTableOffset = 18;
    static constexpr std::size_t kTableEntrySize = 4;

    std::uint32_t magic = kMagic;
    std::uint32_t headerLength = kLength;
    std::uint16_t pictureCount = 0;
    std::array<std::uint8_t, 8> reserved{};

    // False when fewer than 18 bytes are given.
    static bool Parse(std::span<const std::uint8_t> bytes, PictureDocumentHeader& out);
    std::array<std::uint8_t, kLength> Encode() const;

    // Magic right and a header of at most 18 bytes.
    bool IsValid() const { return magic == kMagic && headerLength <= kLength; }
};

std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes);
void WriteLittleEndian32(std::uint32_t value, std::uint8_t* bytes);
