/*
 * Converts the fixed document header to and from its little-endian bytes. Parse only copies fields
 * out, leaving checks to IsValid. Encode writes them back at the same offsets, so a parsed header
 * encodes to the same 18 bytes.
 */
#include "PictureDocumentHeader.h"

#include <algorithm>

std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes) {
    // Byte 0 is least significant: bytes 01 02 03 04 read as 0x04030201.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void WriteLittleEndian32(std::uint32_t value, std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool PictureDocumentHeader::Parse(std::span<const std::uint8_t> bytes, PictureDocumentHeader& out) {
    if (bytes.size() < kLength)
        return false;
    out.magic = ReadLittleEndian32(bytes.data());
    out.headerLength = ReadLittleEndian32(bytes.data() + 4);
    // Low byte at offset 8, high byte at offset 9.
    out.pictureCount = static_cast<std::uint16_t>(bytes[8] | bytes[9] << 8);
    std::copy_n(bytes.data() + 10, out.reserved.size(), out.reserved.begin());
    return true;
}

std::array<std::uint8_t, PictureDocumentHeader::kLength> PictureDocumentHeader::Encode() const {
    // Zero-filled first, then every field written over it.
    std::array<std::uint8_t, kLength> bytes{};
    WriteLittleEndian32(magic, bytes.data());
    WriteLittleEndian32(headerLength, bytes.data() + 4);
    bytes[8] = static_cast<std::uint8_t>(pictureCount);
    bytes[9] = static_cast<std::uint8_t>(pictureCount >> 8);
    std::copy(reserved.begin(), reserved.end(), bytes.begin() + 10);
    return bytes;
}
