#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/SharedBytes.h"
#include "engine/images/ImageSink.h"

// An image built in memory, in a block the caller shares: open empties it,
// writes land at the write position and grow it as needed.
class QV_ENGINE_API MemoryImageSink : public ImageSink {
public:
    explicit MemoryImageSink(Ref<SharedBytes> target);

    int open() override;
    int seek(uint64_t offset) override;
    int write(const void* bytes, size_t count) override;
    int close() override;

private:
    Ref<SharedBytes> m_target;
    size_t m_position = 0;
};
