#pragma once

#include "engine/core/EngineExport.h"

#include <cstddef>
#include <cstdint>

// Where ZPK2Writer puts an image: a file (FileImageSink) or memory
// (MemoryImageSink). Used by the one thread that owns the writer.
class QV_ENGINE_API ImageSink {
public:
    virtual ~ImageSink() = default;
    // 110, or the sink's failure to open (137 for a file).
    virtual int open() = 0;
    // Moves the write position to offset bytes from the start. 110 or 127.
    virtual int seek(uint64_t offset) = 0;
    // 110, or 127 when not every byte was written.
    virtual int write(const void* bytes, size_t count) = 0;
    // Finishes the image: 110 once every byte is where it belongs, 127 when
    // the last bytes could not be written. Closing a closed sink gives 110.
    virtual int close() = 0;
    // The system's error number (errno) behind the last failure; 0 when there
    // was none or it was not the system's.
    virtual int systemError() const { return 0; }
};
