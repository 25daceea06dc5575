#pragma once

#include "engine/core/EngineExport.h"
#include "engine/images/ImageSink.h"

#include "utils/files/FileLocation.h"
#include "utils/files/FileReplacement.h"

#include <cstdio>

// An image file: the new file of a FileReplacement (how the program writes
// every image it keeps), or a file created or truncated by open ("wb"). open
// gives 137 when there is no file, 127 when a write, a seek or the final flush
// fails. close flushes the file to the disk before it reports success, so
// that a caller may replace another file with it at once.
class QV_ENGINE_API FileImageSink : public ImageSink {
public:
    explicit FileImageSink(const FileLocation& file);
    // Writes into the replacement's new file, which the replacement keeps.
    explicit FileImageSink(FileReplacement& replacement);
    ~FileImageSink() override;

    int open() override;
    int seek(uint64_t offset) override;
    int write(const void* bytes, size_t count) override;
    int close() override;
    int systemError() const override { return m_systemError; }

    const FileLocation& file() const { return m_file; }

private:
    // Bytes between requests to the disk to start writing the file out.
    static constexpr size_t kWritebackStride = size_t{1} << 20;

    // Counts written bytes; false when a stride's flush of the buffer failed.
    bool StartWritebackAfter(size_t written);

    FileLocation m_file;
    FileReplacement* m_replacement = nullptr;
    FILE* m_stream = nullptr;
    int m_systemError = 0;
    size_t m_notStarted = 0; // bytes written since the disk was last asked to write
};
