#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/ZPKRecord.h"

#include "utils/files/FileLocation.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Reads a ZPK image file (either version) record by record, so that no more
// than one record's data is held at a time.
//
// Every magic and length is checked before it is trusted: a record that no
// cartridge window can hold (more than 16 MiB), one that contradicts itself,
// or compressed data that does not inflate to its length is refused with 115,
// and the stored bytes of a record grow only as they are actually read. Each
// refusal is logged with the field at fault.
//
// Not locked: used by the one thread that owns it.
class QV_ENGINE_API ZPKReader {
public:
    enum class RecordContent { HeaderOnly, WithData };

    ZPKReader() = default;
    ~ZPKReader();
    ZPKReader(const ZPKReader&) = delete;
    ZPKReader& operator=(const ZPKReader&) = delete;

    // Closes any open file, opens the file ("rb") and reads its magic (and for
    // ZPK2 the file header). 110; 138 (cannot be opened), 117 (shorter than a
    // magic), 118 (not an image), 111 (PackageId cut short), 112 (description
    // or notice cut short). On failure the reader is closed.
    int open(const FileLocation& file);
    // 1 or 2; 0 when no file is open.
    int version() const { return m_version; }
    // ZPK2 only: the description ("" for ZPK1), the notice, the PackageId
    // (0xFFFFFFFF for ZPK1).
    const std::string& description() const { return m_description; }
    const std::string& notice() const { return m_notice; }
    uint32_t packageId() const { return m_packageId; }

    // Reads the next record. At the end record sets end, reads no data and
    // returns 110. Otherwise record is a new record (the caller holds the only
    // reference); WithData reads its stored bytes (a type-3 record is then
    // already inflated and checked), HeaderOnly skips them and leaves its
    // stored block empty.
    // Results: 110; 117, 118, 114 (ZPK1 header), 111 (ZPK2 header), 115
    // (refused record), 116 (stored bytes cut short); 138 when no file is open.
    // After 117, 114, 115, 116 and a ZPK2 header cut short inside its five
    // integers the reader is closed.
    int readRecord(RecordContent content, Ref<ZPKRecord>& record, bool& end);
    // The system's error number (errno) when the file could not be opened or
    // read; 0 when every failure so far was the content's. Reset by open.
    int systemError() const { return m_systemError; }

    // Closes the file; the header values stay readable until the next open.
    void close();

private:
    // 138, after a failed open or first read (doing), for the reason given.
    int unopenable(const char* doing, const std::string& reason);
    int readFileHeader();
    int readZPK1RecordHeader(Ref<ZPKRecord>& record);
    int readZPK2RecordHeader(Ref<ZPKRecord>& record);
    int readStoredBytes(ZPKRecord& record);
    int skip(uint64_t count);
    size_t read(void* bytes, size_t count);
    int failAndClose(int result);

    FILE* m_stream = nullptr;
    std::string m_path;
    int m_version = 0;
    uint32_t m_packageId = 0xFFFFFFFF;
    std::string m_description;
    std::string m_notice;
    int m_systemError = 0;
};
