/*
 * Encodes and decodes the byte fields of both ZPK formats: the magic, little-endian integers, text
 * fields, the 268-byte ZPK2 file header, and ZPK2 and ZPK1 record headers. It also holds the check
 * that every data record header passes before its bytes are read. The functions keep no state.
 * Readers decode a header and then call checkRecordHeader, while writers encode headers from
 * records or raw fields. Each refusal goes through refuse, which logs who refused, the record's
 * address and the offending value, and returns 115.
 */
#include "engine/images/ZPKLayout.h"

#include "engine/core/EngineLog.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ZPKLayout {

const char kNotice[] = "Copyright (c) Tollwick. Quorva content is for use on Quorva toys only; do not copy it.";
// The notice is copied with its NUL at offset 140 (8 magic, 4 PackageId, 128 description). So 140
// + 128 = 268 covers the whole file header only while the notice stays within its field.
static_assert(sizeof kNotice <= kTextFieldSize, "the notice and its NUL fit the field");

namespace {

// Deflate never packs more than 1032 bytes into one, so compressed data that
// claims more is refused before its buffer is made.
constexpr uint64_t kLargestInflationRatio = 1032;
// 2^32 as a 64-bit value: a record's address plus its length may equal it but not exceed it.
constexpr uint64_t kAddressSpaceEnd = 0x100000000ull;

// Takes exactly eight hex digits in either case, with no sign or spaces. Eight 4-bit shifts fill
// 32 bits, so "0000FFFF" gives 0xFFFF and the value cannot overflow. Any other byte fails and
// leaves value partly built.
bool parseHexField(const uint8_t* field, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < kZPK1FieldSize; ++i) {
        uint8_t c = field[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        value = value << 4 | digit;
    }
    return true;
}

int refuse(const char* who, const char* format, uint32_t address, uint64_t value) {
    char reason[160];
    // The format takes the value through %llX or %llu; snprintf cuts a longer reason at 159
    // characters.
    std::snprintf(reason, sizeof reason, format, static_cast<unsigned long long>(value));
    EngineLog::Message("%s: record at 0x%08X refused: %s", who, address, reason);
    return Status::ImageRecordInvalid;
}

} // namespace

Magic classifyMagic(const uint8_t* bytes) {
    if (std::memcmp(bytes, kZPK1Magic, kMagicSize) == 0)
        return Magic::ZPK1;
    if (std::memcmp(bytes, kZPK2Magic, kMagicSize) == 0)
        return Magic::ZPK2;
    return Magic::Other;
}

uint32_t readLittleEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void writeLittleEndian32(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string readTextField(const uint8_t* field) {
    const void* nul = std::memchr(field, 0, kTextFieldSize);
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : kTextFieldSize;
    return std::string(reinterpret_cast<const char*>(field), length);
}

std::array<uint8_t, kFileHeaderSize> encodeFileHeader(uint32_t packageId, const std::string& description) {
    // Zero-initialised, so a description shorter than 128 bytes ends with a NUL and is padded with
    // zeros.
    std::array<uint8_t, kFileHeaderSize> header{};
    std::memcpy(header.data(), kZPK2Magic, kMagicSize);
    writeLittleEndian32(header.data() + kMagicSize, packageId);
    uint8_t* descriptionField = header.data() + kMagicSize + kPackageIdSize;
    // A description of 128 bytes fills the field with no NUL; readers take it whole.
    std::memcpy(descriptionField, description.data(), std::min(description.size(), kTextFieldSize));
    std::memcpy(descriptionField + kTextFieldSize, kNotice, sizeof kNotice);
    return header;
}

Ref<ZPKRecord> decodeZPK2RecordHeader(const uint8_t* header) {
    Ref<ZPKRecord> record = ZPKRecord::Create();
    record->type = static_cast<int32_t>(readLittleEndian32(header));
    record->address = readLittleEndian32(header + 4);
    record->length = readLittleEndian32(header + 8);
    record->marker = readLittleEndian32(header + 12);
    record->storedLength = readLittleEndian32(header + 16);
    record->version = 2;
    return record;
}

std::array<uint8_t, kZPK2RecordHeaderSize> encodeZPK2RecordHeader(const ZPKRecord& record) {
    std::array<uint8_t, kZPK2RecordHeaderSize> header{};
    writeLittleEndian32(header.data(), static_cast<uint32_t>(record.type));
    writeLittleEndian32(header.data() + 4, record.address);
    writeLittleEndian32(header.data() + 8, record.length);
    writeLittleEndian32(header.data() + 12, record.marker);
    writeLittleEndian32(header.data() + 16, record.storedLength);
    // The 28 reserved bytes follow the five integers at offset 20 and end at 48; they are copied
    // as the record holds them.
    std::memcpy(header.data() + kZPK2RecordIntegersSize, record.reserved, sizeof record.reserved);
    return header;
}

size_t paddingAfter(uint32_t storedLength) {
    // The outer modulo turns a multiple of 4 into 0 rather than 4: storedLength 5 gives 3, and 8
    // gives 0.
    return (4 - storedLength % 4) % 4;
}

int decodeZPK1RecordFields(const uint8_t* fields, const char* who, Ref<ZPKRecord>& record) {
    uint32_t address = 0;
    uint32_t lengthField = 0;
    if (!parseHexField(fields, address)) {
        EngineLog::Message("%s: ZPK1 record address field '%.8s' is not hexadecimal", who,
                           reinterpret_cast<const char*>(fields));
        return Status::ImageRecordInvalid;
    }
    if (!parseHexField(fields + kZPK1FieldSize, lengthField)) {
        EngineLog::Message("%s: ZPK1 record length field '%.8s' at 0x%08X is not hexadecimal", who,
                           reinterpret_cast<const char*>(fields + kZPK1FieldSize), address);
        return Status::ImageRecordInvalid;
    }
    record = ZPKRecord::Create();
    record->version = 1;
    record->address = address;
    // The end record must match on both fields; address FFFFFFFF with any other length field is
    // decoded as a data record.
    if (address == kZPK1EndAddress && lengthField == 0) {
        record->type = ZPKRecord::EndOfImage;
        return Status::Success;
    }
    // The field holds length - 1, so it is widened before adding. Field 0x7FFF gives 0x8000, and
    // FFFFFFFF gives 2^32, which is refused rather than wrapping to 0.
    uint64_t length = uint64_t(lengthField) + 1;
    if (length > ZPKRecord::kMaximumLength)
        return refuse(who, "ZPK1 length 0x%llX is larger than any cartridge window", address, length);
    record->type = ZPKRecord::RawData;
    record->length = static_cast<uint32_t>(length);
    record->storedLength = record->length;
    return Status::Success;
}

std::array<uint8_t, kZPK1FieldSize> encodeHexField(uint32_t value) {
    std::array<uint8_t, kZPK1FieldSize> field{};
    static const char kDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < kZPK1FieldSize; ++i)
        field[i] = static_cast<uint8_t>(kDigits[(value >> (4 * (kZPK1FieldSize - 1 - i))) & 0xF]);
    return field;
}

std::array<uint8_t, kZPK1RecordHeaderSize> encodeZPK1RecordHeader(uint32_t address, uint32_t lengthField) {
    std::array<uint8_t, kZPK1RecordHeaderSize> header{};
    std::memcpy(header.data(), kZPK1Magic, kMagicSize);
    auto addressField = encodeHexField(address);
    auto length = encodeHexField(lengthField);
    std::memcpy(header.data() + kMagicSize, addressField.data(), kZPK1FieldSize);
    std::memcpy(header.data() + kMagicSize + kZPK1FieldSize, length.data(), kZPK1FieldSize);
    return header;
}

int checkRecordHeader(const ZPKRecord& record, const char* who) {
    const uint32_t address = record.address;
    // Both lengths are bounded first, so the sum and product below work on known-small values.
    if (record.length > ZPKRecord::kMaximumLength)
        return refuse(who, "length 0x%llX is larger than any cartridge window", address, record.length);
    if (record.storedLength > ZPKRecord::kMaximumLength)
        return refuse(who, "storedLength 0x%llX is larger than any cartridge window", address, record.storedLength);
    // Widened so the sum cannot wrap: address 0xFFFFF000 with length 0x2000 gives 0x100001000 and
    // is refused.
    if (uint64_t(address) + record.length > kAddressSpaceEnd)
        return refuse(who, "length 0x%llX runs past the end of the address space", address, record.length);
    if (record.type == ZPKRecord::CompressedData) {
        // Compressed data always inflates to something: a length of 0 would
        // drop whatever the stored bytes hold.
        if (record.length == 0)
            return refuse(who, "compressed data with length %llu", address, record.length);
        // A stored length of 10 allows at most 10320 inflated bytes; the product is 64-bit, so it
        // cannot wrap.
        if (record.length > uint64_t(record.storedLength) * kLargestInflationRatio)
            return refuse(who, "length 0x%llX is more than its compressed bytes can hold", address, record.length);
    } else if (record.storedLength != record.length) {
        return refuse(who, "storedLength 0x%llX differs from the length of uncompressed data", address,
                      record.storedLength);
    }
    return Status::Success;
}

} // namespace ZPKLayout
