#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// One record of a hand-made image: bytes at a cartridge address.
struct ImageItem {
    uint32_t address;
    std::string bytes;
};

enum class Compression { Off, On };

// A ZPK2 image written by ZPK2Writer, one record per item in the order
// given; with compression, records are stored compressed where that makes
// them smaller.
std::string zpk2Image(const std::vector<ImageItem>& items, Compression compression = Compression::Off,
                      const std::string& description = "", uint32_t packageId = 0xFFFFFFFF);
// A ZPK2 image of `count` compressed records of `length` zero bytes each, all
// at the address: a few KiB each on the wire, however much they inflate to.
std::string zeroBomb(uint32_t address, uint32_t length, size_t count);
// A ZPK1 image, one record per item, with its end record.
std::string zpk1Image(const std::vector<ImageItem>& items);
// The ZPK1 end record.
std::string zpk1EndRecord();
std::string hex8(uint32_t value);

// Erased bytes.
std::string erased(size_t count);
// Pseudo-random bytes that are never 0xFF, so that erased runs put beside
// them keep their exact lengths.
std::string content(size_t count, unsigned seed);

} // namespace qvtest
