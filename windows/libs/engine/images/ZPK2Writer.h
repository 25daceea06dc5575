#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/ZPKRecord.h"
#include "engine/images/ImageSink.h"

#include "utils/errors/Status.h"

#include <cstdint>
#include <memory>
#include <string>

// Writes a ZPK2 image onto an ImageSink: the 268-byte header before the first
// record, the records in the order given, the end record at close. A
// description or PackageId set after the first record still reaches the
// image: close writes the header again.
//
// A write failure of the sink is kept: the failing call and every later
// writeRecord and close return it (127 for a file), and nothing more is
// written, so a full disk never passes as a complete image.
//
// Not locked: used by the one thread that owns it. The writer may be reused:
// each open starts a new image and keeps the description and PackageId.
class QV_ENGINE_API ZPK2Writer {
public:
    ZPK2Writer() = default;
    // Closes the image if one is open.
    ~ZPK2Writer();
    ZPK2Writer(const ZPK2Writer&) = delete;
    ZPK2Writer& operator=(const ZPK2Writer&) = delete;

    // Defaults: empty, and 0xFFFFFFFF (unknown). Up to 128 bytes of the
    // description are written.
    void setDescription(const std::string& description);
    void setPackageId(uint32_t packageId);
    const std::string& description() const { return m_description; }
    uint32_t packageId() const { return m_packageId; }

    // Closes the current image, takes over the sink and opens it. Returns the
    // sink's open result; on failure the writer is left without a sink.
    int open(std::unique_ptr<ImageSink> sink);
    bool isOpen() const { return m_sink != nullptr; }

    // A type-2 record of the bytes (marker 0xBAADBEEF). 110, the sink's
    // failure, or 115 for more than 16 MiB.
    int writeRecord(uint32_t address, const uint8_t* bytes, uint32_t count);
    // The record's header as it stands, its stored bytes and the padding, so a
    // type-3 record is written compressed. 115 for an end record or one whose
    // stored block does not match its header (the image would be damaged).
    int writeRecord(ZPKRecord& record);

    // Writes the end record (and the header again when it changed since it was
    // written), closes the sink and lets it go. Returns 110, the kept write
    // failure or the sink's close failure; 110 when no image is open.
    int close();
    // The system's error number (errno) behind the failure that open or the
    // kept failure returned; 0 when there was none or it was not the
    // system's. Stays after close, until the next open.
    int systemError() const { return m_systemError; }

private:
    int writeHeader();
    int writeRecordParts(const ZPKRecord& header, const uint8_t* bytes);
    int write(const void* bytes, size_t count);
    int keep(int result);

    std::unique_ptr<ImageSink> m_sink;
    std::string m_description;
    uint32_t m_packageId = 0xFFFFFFFF;
    bool m_headerWritten = false;
    bool m_headerDirty = false;
    int m_result = 110;
    int m_systemError = 0;
};
