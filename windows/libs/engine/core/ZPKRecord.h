#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"

#include <cstdint>
#include <vector>

// One record of a cartridge image in memory: a run of bytes that belongs at a
// cartridge address. The header fields are public and, with the reserved
// bytes, are the 48-byte record header of a ZPK2 file in this order.
//
// Reference-counted like SharedBytes (the count starts at 1; take the first
// reference over with Ref::Adopt): a record crosses from the download thread
// to the session thread, and its data on to the flash task. Only one thread
// at a time reads or changes a record's fields and blocks.
class QV_ENGINE_API ZPKRecord : public RefCounted {
public:
    enum Type : int32_t {
        NewRecord = 1,      // new and empty
        RawData = 2,        // the stored bytes are the data
        CompressedData = 3, // the stored bytes are the data compressed with zlib
        EndOfImage = -1,
    };
    // The marker of records built for writing.
    static constexpr uint32_t kWriteMarker = 0xBAADBEEF;
    // No cartridge window holds more than 16 MiB, so no record can either.
    static constexpr uint32_t kMaximumLength = 0x1000000;

    // A new, empty record (type 1, every field zero, version 0).
    static Ref<ZPKRecord> Create();
    // A type-2 record built for writing whose stored block is the given one.
    static Ref<ZPKRecord> CreateRaw(uint32_t address, Ref<SharedBytes> bytes);

    int32_t type = NewRecord;
    uint32_t address = 0;
    uint32_t length = 0; // data bytes, uncompressed
    uint32_t marker = 0;
    uint32_t storedLength = 0; // bytes as stored in the file
    uint8_t reserved[28] = {};
    int32_t version = 0; // file version it was read from: 1 or 2; 0 when built in memory

    bool isEnd() const { return type == EndOfImage; }

    // The bytes as stored in the file (compressed for type 3); the block is
    // created empty on first access.
    SharedBytes& stored();
    const Ref<SharedBytes>& storedBlock();
    // Replaces the stored bytes; the cached data goes with the old block.
    void setStored(Ref<SharedBytes> bytes);

    // The uncompressed bytes, computed on the first call and kept. For a type-3
    // record whose stored bytes do not inflate to exactly `length` bytes the
    // result is an empty block; records from ZPKReader (read with data) and
    // ZPKStreamParser have been checked already, so this never happens to them.
    Ref<SharedBytes> data();
    // Whether a check keeps what it inflated: a record that waits (in a
    // queue, behind a slow station) must cost its stored bytes only, not the
    // up to 16 MiB its few compressed bytes may inflate to.
    enum class Inflated { Kept, Dropped };

    // 110 when data() gives `length` bytes; 115 (the reason logged, naming who)
    // when the stored bytes are not what the header says. With Dropped a
    // compressed record is inflated through a small block of its own and
    // nothing is kept; data() inflates it again when it is asked for.
    int checkData(const char* who, Inflated inflated = Inflated::Kept);

    // Compresses a type-2 record of at least 32 bytes when that makes it
    // smaller: it becomes type 3 with the compressed bytes stored. Any other
    // record, or one that does not shrink, is left as it is.
    void compress();

private:
    ZPKRecord() = default;

    Ref<SharedBytes> inflateStored() const;
    bool inflatesToLength() const;
    bool inflate(std::vector<uint8_t>* into) const;

    Ref<SharedBytes> m_stored;
    Ref<SharedBytes> m_dataCache;
};
