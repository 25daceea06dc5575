#pragma once

#include "engine/core/EngineExport.h"
#include "engine/images/FileImageSink.h"

#include "utils/errors/Status.h"
#include "utils/files/FileLocation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Writes a ZPK1 file. A record's length is not known when it begins, so
// beginRecord writes a provisional length and patches the real one (the count
// of bytes written since) when the next record begins or at close.
//
// A short write is kept: the failing call and every later one return 119, and
// close too, so a full disk never passes as a complete file.
//
// Not locked: used by the one thread that owns it.
class QV_ENGINE_API ZPK1Writer {
public:
    ZPK1Writer() = default;
    // Closes the file if one is open.
    ~ZPK1Writer();
    ZPK1Writer(const ZPK1Writer&) = delete;
    ZPK1Writer& operator=(const ZPK1Writer&) = delete;

    // Closes any current file and creates the file ("wb"): 110, or 138.
    int open(const FileLocation& file);
    // The same for the new file of a replacement, which the caller commits.
    int open(FileReplacement& replacement);
    // Ends the open record (patching its length) and starts one at address.
    // 110 or 119.
    int beginRecord(uint32_t address, uint32_t provisionalLength);
    // 110 or 119. The bytes count towards the record's length either way.
    int write(const uint8_t* bytes, size_t count);
    // Writes 0xFF bytes from position up to target, advancing position;
    // nothing when position is already there. 110 or 119.
    int fillTo(uint32_t& position, uint32_t target);
    // Ends the last record, writes the end record and closes the file once it
    // is on the disk. 110, or 119 when anything could not be written; 110
    // when no file is open.
    int close();
    // The system's error number (errno) behind the failure that open or the
    // kept failure returned; 0 when there was none or it was not the
    // system's. Stays after close, until the next open.
    int systemError() const { return m_systemError; }

private:
    int open(std::unique_ptr<FileImageSink> sink);
    int writeBytes(const void* bytes, size_t count);
    void keepFailure();

    std::unique_ptr<FileImageSink> m_file;
    uint64_t m_position = 0; // bytes written to the file
    uint32_t m_count = 0;    // bytes written since the open record's header
    uint64_t m_lengthFieldPosition = 0;
    bool m_recordOpen = false;
    int m_result = 110;
    int m_systemError = 0;
};
