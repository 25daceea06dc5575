#pragma once

#include "engine/core/EngineExport.h"
#include "engine/images/ZPKStreamParser.h"

#include "utils/http/httpDataSink.h"

#include <cstdint>
#include <deque>
#include <functional>

class ImageSink;
class RecordQueue;

// The sink of a content download: parses the image stream as it arrives and
// hands every record it completes, the end record included, to the record
// queue; a to-disk download also keeps every byte in a file.
//
// The transfer never waits for the session: a server that is kept waiting
// while a large cartridge is erased drops the connection, as would the
// client's own guard against a silent server. While the queue is full, what
// arrives is set aside in a spill file (deleted when the stream goes) and
// parsed as the queue makes room, so that memory stays bounded by the queue,
// not by the image; drain() parses the rest once the transfer is over.
//
// The transfer is refused (and so ends) once the stream turns out broken,
// the file or the spill cannot be written or would pass its limit, the queue
// is closed or a stop is asked for. A record that would write past the
// cartridge map from its address (CartridgeAddress) is refused with 115
// before anything of it is taken: no record inflates to more than a
// cartridge could hold from where it belongs. Used on the download thread
// only.
class QV_ENGINE_API ContentStream : public ZPKStreamParser, public httpDataSink {
public:
    // The most the spill takes by default: an image of the whole cartridge
    // map (16 MiB) four times over. A server that sends more while the
    // cartridge cannot keep up is not sending an image, and must not fill
    // the disk.
    static constexpr uint64_t kSpillLimit = 4 * 16 * 1024 * 1024;

    // file may be null; stopRequested is asked with every piece of data.
    ContentStream(RecordQueue& queue, ImageSink* file, std::function<bool()> stopRequested,
                  uint64_t spillLimit = kSpillLimit);
    ~ContentStream() override;
    ContentStream(const ContentStream&) = delete;
    ContentStream& operator=(const ContentStream&) = delete;

    // A piece of the transfer; never waits for room in the queue.
    bool write(const char* data, size_t length, bool last) override;
    // After the transfer: hands over what was set aside, waiting for room.
    // 110, 240 when stopped (or the queue was closed), 127 when the spill
    // cannot be read, or the stream's failure.
    int drain();
    // 110, or the file's failure (127).
    int fileResult() const { return m_fileResult; }
    // Called once, on the download thread, when the first record of the
    // image has been accepted (its header checked, none of its data taken).
    void onFirstRecord(std::function<void()> begun) { m_firstRecord = std::move(begun); }

protected:
    void recordComplete(const Ref<ZPKRecord>& record) override;
    int recordBegins(const ZPKRecord& header) override;

private:
    enum class Wait { No, ForRoom };

    bool catchUp();
    int handOverHeld(Wait wait);
    int feedSpill();
    bool setAside(const char* data, size_t length);
    bool spillPending() const { return m_spillRead < m_spillWritten; }
    bool stopping() const { return m_stopRequested && m_stopRequested(); }

    RecordQueue& m_queue;
    ImageSink* m_file;
    std::function<bool()> m_stopRequested;
    std::function<void()> m_firstRecord;
    int m_fileResult;
    // Records completed while the queue had no room, oldest first: at most
    // what one piece of data completes.
    std::deque<Ref<ZPKRecord>> m_held;
    bool m_queueClosed = false;
    const uint64_t m_spillLimit;
    int m_spill = -1; // descriptor of the unlinked spill file
    uint64_t m_spillWritten = 0;
    uint64_t m_spillRead = 0;
};
