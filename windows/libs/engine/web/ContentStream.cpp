#include "engine/web/ContentStream.h"

#include "engine/core/EngineLog.h"
#include "engine/images/ImageSink.h"
#include "engine/station/CartridgeAddress.h"
#include "engine/web/RecordQueue.h"

#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/files/FileReplacement.h"
#include "utils/http/cacheIndex.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// How much set-aside data is parsed at a time.
constexpr size_t kSpillPiece = 64 * 1024;

// A file for the set-aside bytes in the HTTP cache's folder (the user's own):
// the new file of a replacement that is never committed, so its name goes
// at once and nothing is left behind; only the descriptor stays.
int openSpill() {
    const FileLocation folder = cacheIndex::configuredDirectory();
    FileManager::CreateDirectoryA(folder);
    FileReplacement spill(folder.Child("spill"), FileReplacement::Folder::Own, FileReplacement::Access::Private);
    if (!spill.IsOpen()) {
        EngineLog::Message("ContentStream - no file can be set aside beside the cache: %s",
                           std::strerror(spill.SystemError()));
        return -1;
    }
    return fcntl(fileno(spill.Stream()), F_DUPFD_CLOEXEC, 0);
}

} // namespace

ContentStream::ContentStream(RecordQueue& queue, ImageSink* file, std::function<bool()> stopRequested,
                             uint64_t spillLimit)
    : m_queue(queue),
      m_file(file),
      m_stopRequested(std::move(stopRequested)),
      m_fileResult(Status::Success),
      m_spillLimit(spillLimit) {}

ContentStream::~ContentStream() {
    if (m_spill >= 0)
        close(m_spill);
}

bool ContentStream::write(const char* data, size_t length, bool last) {
    if (last)
        return true;
    if (stopping())
        return false;
    if (m_file) {
        m_fileResult = m_file->write(data, length);
        if (m_fileResult != Status::Success)
            return false;
    }
    if (!catchUp())
        return false;
    // Bytes are parsed in the order they came: once some wait, all after them do.
    if (!m_held.empty() || spillPending())
        return setAside(data, length);
    return feed(reinterpret_cast<const uint8_t*>(data), length) == Status::Success && !m_queueClosed;
}

void ContentStream::recordComplete(const Ref<ZPKRecord>& record) {
    if (m_queueClosed)
        return;
    if (m_held.empty()) {
        switch (m_queue.tryPush(record)) {
        case RecordQueue::Offer::Taken:
            return;
        case RecordQueue::Offer::Closed:
            m_queueClosed = true;
            return;
        case RecordQueue::Offer::Full:
            break;
        }
    }
    m_held.push_back(record);
}

int ContentStream::recordBegins(const ZPKRecord& header) {
    if (!CartridgeAddress::SpanInMap(header.address, header.length)) {
        EngineLog::Message("ContentStream - the record at 0x%08X of 0x%X bytes runs outside the cartridge map: refused",
                           header.address, header.length);
        return Status::ImageRecordInvalid;
    }
    if (m_firstRecord)
        std::exchange(m_firstRecord, nullptr)();
    return Status::Success;
}

// Hands over what waits while the queue has room, without waiting; false
// once the stream cannot go on.
bool ContentStream::catchUp() {
    for (;;) {
        const int handed = handOverHeld(Wait::No);
        if (handed != Status::Success)
            return false;
        if (!m_held.empty() || !spillPending())
            return true;
        if (feedSpill() != Status::Success)
            return false;
    }
}

// 110 once no record is held (or, without waiting, once the queue is full);
// 240 when the queue is closed.
int ContentStream::handOverHeld(Wait wait) {
    while (!m_held.empty()) {
        if (wait == Wait::ForRoom) {
            if (!m_queue.push(m_held.front()))
                m_queueClosed = true;
        } else {
            const RecordQueue::Offer offer = m_queue.tryPush(m_held.front());
            if (offer == RecordQueue::Offer::Full)
                return Status::Success;
            m_queueClosed = offer == RecordQueue::Offer::Closed;
        }
        if (m_queueClosed)
            return Status::Stopped;
        m_held.pop_front();
    }
    return Status::Success;
}

// Parses the next piece of the set-aside bytes.
int ContentStream::feedSpill() {
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kSpillPiece, m_spillWritten - m_spillRead)));
    const ssize_t got = pread(m_spill, piece.data(), piece.size(), static_cast<off_t>(m_spillRead));
    if (got <= 0) {
        EngineLog::Message("ContentStream - the set-aside download cannot be read: %s", std::strerror(errno));
        return Status::FileWriteShortOrXmlMalformed;
    }
    m_spillRead += static_cast<uint64_t>(got);
    const int parsed = feed(piece.data(), static_cast<size_t>(got));
    return parsed != Status::Success ? parsed : (m_queueClosed ? Status::Stopped : Status::Success);
}

bool ContentStream::setAside(const char* data, size_t length) {
    // Every byte is set aside once at most, so an image never needs more.
    if (m_spillWritten + length > m_spillLimit) {
        EngineLog::Message("ContentStream - more than %llu bytes of the download wait for the cartridge: refused",
                           static_cast<unsigned long long>(m_spillLimit));
        return false;
    }
    if (m_spill < 0 && (m_spill = openSpill()) < 0) {
        EngineLog::Message("ContentStream - no file to set the download aside in: %s", std::strerror(errno));
        return false;
    }
    if (pwrite(m_spill, data, length, static_cast<off_t>(m_spillWritten)) != static_cast<ssize_t>(length)) {
        EngineLog::Message("ContentStream - the download cannot be set aside: %s", std::strerror(errno));
        return false;
    }
    m_spillWritten += length;
    return true;
}

int ContentStream::drain() {
    for (;;) {
        if (stopping())
            return Status::Stopped;
        const int handed = handOverHeld(Wait::ForRoom);
        if (handed != Status::Success)
            return handed;
        if (!spillPending())
            return Status::Success;
        const int fed = feedSpill();
        if (fed != Status::Success)
            return fed;
    }
}
