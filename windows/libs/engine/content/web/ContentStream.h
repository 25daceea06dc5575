#pragma once

#include "engine/content/ZPKStreamParser.h"
#include "engine/core/EngineExport.h"

#include "utils/http/httpDataSink.h"

#include <functional>

class ImageSink;
class RecordQueue;

// The sink of a content download: parses the image stream as it arrives and
// pushes every record it completes, the end record included, into the
// record queue; a to-disk download also keeps every byte in a file. The
// transfer is refused (and so ends) once the stream turns out broken, the
// file cannot be written, the queue is closed or a stop is asked for.
//
// Used on the download thread only.
class QV_ENGINE_API ContentStream : public ZPKStreamParser, public httpDataSink {
public:
    // file may be null; stopRequested is asked with every piece of data.
    ContentStream(RecordQueue& queue, ImageSink* file, std::function<bool()> stopRequested);

    bool write(const char* data, size_t length, bool last) override;
    // 110, or the file's failure (127).
    int fileResult() const { return m_fileResult; }

protected:
    void recordComplete(const Ref<ZPKRecord>& record) override;

private:
    RecordQueue& m_queue;
    ImageSink* m_file;
    std::function<bool()> m_stopRequested;
    int m_fileResult;
    bool m_queueClosed = false;
};
