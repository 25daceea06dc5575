#pragma once

#include "engine/core/ZPKRecord.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace qvtest {

// What a test compares of a record: its header and its uncompressed data.
struct RecordView {
    int32_t type = 0;
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t storedLength = 0;
    int version = 0;
    std::string data;

    static RecordView of(ZPKRecord& record);
    bool operator==(const RecordView& other) const = default;
};
void PrintTo(const RecordView& record, std::ostream* out);

// Everything read from an image: the result that ended the reading (110 after
// the end record), the header values and the data records before it.
struct ImageView {
    int result = 0;
    int version = 0;
    uint32_t packageId = 0;
    std::string description;
    std::vector<RecordView> records;

    bool operator==(const ImageView& other) const = default;
};
void PrintTo(const ImageView& image, std::ostream* out);

// The image file read with ZPKReader (records with data).
ImageView readImageFile(const std::string& path);
// The image bytes fed to a ZPKStreamParser in pieces of the given sizes (the
// last size repeats until the bytes run out); the result is finish()'s.
ImageView parseImageStream(const std::string& bytes, const std::vector<size_t>& pieceSizes);
// The same split at random points chosen by seed.
ImageView parseImageStreamRandomly(const std::string& bytes, unsigned seed);

// Little-endian building blocks for hand-made images.
std::string le32(uint32_t value);
// A ZPK2 file header with the writers' layout.
std::string zpk2FileHeader(uint32_t packageId = 0xFFFFFFFF, const std::string& description = "");
// A ZPK2 record header (reserved bytes zero).
std::string zpk2RecordHeader(int32_t type, uint32_t address, uint32_t length, uint32_t storedLength,
                             uint32_t marker = 0xBAADBEEF);
std::string zpk2EndRecord();
// The bytes, then zero padding to a multiple of 4.
std::string padded(const std::string& bytes);
// A ZPK1 record header from its three texts.
std::string zpk1RecordHeader(const std::string& address, const std::string& lengthField,
                             const std::string& magic = "ZPK00000");

// Bytes from a fixed pseudo-random sequence.
std::string randomBytes(size_t count, unsigned seed);

} // namespace qvtest
