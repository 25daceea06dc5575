#include "engine/flash/ImageChunker.h"

#include "engine/station/CartridgeAddress.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint8_t kErased = 0xFF;
constexpr size_t kNotFound = static_cast<size_t>(-1);
} // namespace

ImageChunker::ImageChunker(uint32_t maximumChunk, uint32_t blankRun, Consumer consumer)
    : m_maximumChunk(std::max<uint32_t>(maximumChunk, 1)),
      m_blankRun(std::max<uint32_t>(blankRun, 1)),
      m_consumer(std::move(consumer)) {}

int ImageChunker::put(uint32_t address, const uint8_t* bytes, size_t count) {
    // Pieces of at most two chunks keep the buffer, and each search, short.
    const size_t pieceSize = 2 * m_maximumChunk;
    uint64_t pieceAddress = address;
    while (count > 0 && m_result == Status::Success) {
        size_t piece = std::min(count, pieceSize);
        putPiece(pieceAddress, bytes, piece);
        pieceAddress += piece;
        bytes += piece;
        count -= piece;
    }
    return m_result;
}

int ImageChunker::flush() {
    if (m_result == Status::Success)
        emit(pendingSize());
    return m_result;
}

void ImageChunker::reset() {
    m_buffer.clear();
    m_start = 0;
    m_bufferAddress = 0;
    m_result = Status::Success;
}

void ImageChunker::putPiece(uint64_t address, const uint8_t* bytes, size_t count) {
    if (m_bufferAddress + pendingSize() != address) {
        emit(pendingSize());
        m_bufferAddress = address;
    }
    // Moving the pending bytes to the front only once they are no more than
    // what was emitted before them keeps the copying linear.
    if (m_start > 0 && m_start >= pendingSize()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    cutPending();
}

void ImageChunker::cutPending() {
    while (m_result == Status::Success) {
        const size_t size = pendingSize();
        // A run that starts within the first maximumChunk bytes ends within
        // this limit, so the search never looks further than one step needs.
        const size_t searchLimit = std::min(size, m_maximumChunk + m_blankRun);
        size_t run = findBlankRun(searchLimit);
        if (run != kNotFound) {
            emit(run);
            dropLeadingBlanks();
            continue;
        }
        if (size <= m_maximumChunk)
            return;
        // What follows a full chunk is searched again before the chunker
        // waits for more: a blank run in it must not reach the final flush.
        emit(m_maximumChunk);
    }
}

// The first run of blankRun erased bytes that ends before limit. Each
// candidate is checked from its last byte backwards: the first byte that is
// not erased rules out every start up to it, so data without 0xFF is passed
// over blankRun bytes at a time.
size_t ImageChunker::findBlankRun(size_t limit) const {
    const uint8_t* bytes = pending();
    size_t start = 0;
    while (start + m_blankRun <= limit) {
        size_t last = start + m_blankRun - 1;
        size_t position = last;
        while (bytes[position] == kErased && position > start)
            --position;
        if (bytes[position] == kErased)
            return start;
        start = position + 1;
    }
    return kNotFound;
}

void ImageChunker::emit(size_t count) {
    if (count == 0 || m_result != Status::Success)
        return;
    Ref<SharedBytes> block = SharedBytes::Copy(pending(), count);
    int result = m_consumer(static_cast<uint32_t>(m_bufferAddress), block);
    m_bufferAddress += count;
    m_start += count;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    if (result != Status::Success)
        m_result = result;
}

void ImageChunker::dropLeadingBlanks() {
    const uint8_t* bytes = pending();
    size_t size = pendingSize();
    size_t dropped = 0;
    while (dropped < size && bytes[dropped] == kErased)
        ++dropped;
    m_bufferAddress += dropped;
    m_start += dropped;
}

int ImageChunker::putWithinWindows(uint32_t address, const uint8_t* bytes, size_t count) {
    constexpr uint64_t kWindow = CartridgeAddress::kWindowSize;
    uint64_t at = address;
    size_t done = 0;
    int result = Status::Success;
    while (done < count && result == Status::Success) {
        // Windows start at multiples of their size.
        if (at % kWindow == 0)
            result = flush();
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(count - done, kWindow - at % kWindow));
        if (result == Status::Success)
            result = put(static_cast<uint32_t>(at), bytes + done, piece);
        done += piece;
        at += piece;
    }
    return result;
}
