#pragma once

#include "engine/core/ZPKRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The byte layout of ZPK images, shared by the file reader, the stream parser
// and the two writers so that they cannot disagree.
//
// ZPK2: a 268-byte file header (magic "ZPK20000", PackageId, description,
// notice), then records of a 48-byte header (type, address, length, marker,
// storedLength as little-endian 32-bit integers, 28 reserved bytes), the
// stored bytes and zero padding to a multiple of 4; an end record of type -1.
// ZPK1: records of "ZPK00000", the address and length - 1 as 8 hexadecimal
// digits each, and the data; an end record with address FFFFFFFF and length
// field 00000000.
namespace ZPKLayout {

constexpr size_t kMagicSize = 8;
constexpr char kZPK1Magic[] = "ZPK00000";
constexpr char kZPK2Magic[] = "ZPK20000";
constexpr size_t kTextFieldSize = 128;
constexpr size_t kFileHeaderSize = 268;
constexpr size_t kPackageIdSize = 4;
constexpr size_t kZPK2RecordHeaderSize = 48;
constexpr size_t kZPK2RecordIntegersSize = 20;
constexpr size_t kZPK1RecordHeaderSize = 24;
constexpr size_t kZPK1FieldSize = 8;
constexpr uint32_t kUnknownPackageId = 0xFFFFFFFF;
constexpr uint32_t kZPK1EndAddress = 0xFFFFFFFF;
// The fixed notice every writer puts into the file header.
extern const char kNotice[];

enum class Magic { ZPK1, ZPK2, Other };
Magic classifyMagic(const uint8_t* bytes);

uint32_t readLittleEndian32(const uint8_t* bytes);
void writeLittleEndian32(uint8_t* bytes, uint32_t value);

// The text of a 128-byte field: up to its first NUL, or all 128 bytes.
std::string readTextField(const uint8_t* field);

// The whole ZPK2 file header.
std::array<uint8_t, kFileHeaderSize> encodeFileHeader(uint32_t packageId, const std::string& description);

// The five integers of a ZPK2 record header (the reserved bytes are ignored)
// into a new record of version 2.
Ref<ZPKRecord> decodeZPK2RecordHeader(const uint8_t* header);
std::array<uint8_t, kZPK2RecordHeaderSize> encodeZPK2RecordHeader(const ZPKRecord& record);
size_t paddingAfter(uint32_t storedLength);

// The two hexadecimal fields of a ZPK1 record header (the 16 bytes after the
// magic) into a new record of version 1: the end record, or a type-2 record.
// Fails with 115 (logged, naming who and the field) when a field is not
// hexadecimal or the length does not fit a cartridge.
int decodeZPK1RecordFields(const uint8_t* fields, const char* who, Ref<ZPKRecord>& record);
// "ZPK00000", the address and length - 1 as "%08X".
std::array<uint8_t, kZPK1RecordHeaderSize> encodeZPK1RecordHeader(uint32_t address, uint32_t lengthField);
std::array<uint8_t, kZPK1FieldSize> encodeHexField(uint32_t value);

// Checks a data record's header before anything is allocated for it: lengths
// a cartridge window can hold, a record that ends inside the address space,
// stored and data lengths that agree. 110, or 115 with the field logged.
int checkRecordHeader(const ZPKRecord& record, const char* who);

} // namespace ZPKLayout
