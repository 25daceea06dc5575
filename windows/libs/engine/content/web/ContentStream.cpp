/*
 * Feeds each downloaded piece to the stream parser, copying it to a file first when one is given,
 * and passes completed records to the record queue until the queue refuses one.
 */
#include "engine/content/web/ContentStream.h"

#include "engine/content/ImageSink.h"
#include "engine/content/web/RecordQueue.h"

#include "utils/errors/Status.h"

ContentStream::ContentStream(RecordQueue& queue, ImageSink* file, std::function<bool()> stopRequested)
    : m_queue(queue), m_file(file), m_stopRequested(std::move(stopRequested)), m_fileResult(Status::Success) {}

bool ContentStream::write(const char* data, size_t length, bool last) {
    // A call marked last is accepted without being written or parsed.
    if (last)
        return true;
    if (m_stopRequested && m_stopRequested())
        return false;
    if (m_file) {
        m_fileResult = m_file->write(data, length);
        if (m_fileResult != Status::Success)
            return false;
    }
    const int parsed = feed(reinterpret_cast<const uint8_t*>(data), length);
    return parsed == Status::Success && !m_queueClosed;
}

void ContentStream::recordComplete(const Ref<ZPKRecord>& record) {
    // Once the queue refuses a record, no later record is pushed, and write refuses the transfer
    // from then on.
    if (!m_queueClosed && !m_queue.push(record))
        m_queueClosed = true;
}
