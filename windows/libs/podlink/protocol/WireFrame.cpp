/*
 * Builds and parses frames of the station link. EncodeFrame writes the sync pair, command,
 * sequence, little-endian payload length, the payload itself, and a CRC16 over every byte after
 * the sync pair. FrameDecoder buffers the bytes given to Feed, and each Next call pulls out one
 * checked frame. After a bad length or a bad CRC it resynchronizes one byte past the rejected
 * start. PayloadWriter appends little-endian fields to a payload. PayloadReader reads them back in
 * order, and its first failure sticks, so one Ok() check covers a whole record.
 */
#include "podlink/protocol/WireFrame.h"

#include "podlink/LinkerTypes.h"

#include <algorithm>

namespace podlink {
namespace {

uint16_t ReadU16(const uint8_t* bytes) {
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

std::vector<uint8_t> EncodeFrame(uint8_t command, uint8_t sequence, std::span<const uint8_t> payload) {
    std::vector<uint8_t> frame;
    frame.reserve(kFrameHeaderSize + payload.size() + kFrameTrailerSize);
    frame.push_back(kSyncFirst);
    frame.push_back(kSyncSecond);
    frame.push_back(command);
    frame.push_back(sequence);
    // A 300-byte payload gives the length bytes 0x2C and then 0x01.
    frame.push_back(static_cast<uint8_t>(payload.size() & 0xFF));
    frame.push_back(static_cast<uint8_t>(payload.size() >> 8));
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Covers command, sequence, length and payload, skipping the two sync bytes; Next checks the
    // same span.
    const uint16_t crc = Crc16(frame.data() + 2, frame.size() - 2, kFrameCrcSeed);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

void FrameDecoder::Feed(std::span<const uint8_t> bytes) {
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

void FrameDecoder::DropLeadingGarbage() {
    // Keep a lone first sync byte at the end: its partner may still come.
    size_t start = 0;
    while (start < m_buffer.size()) {
        // A sync pair marks a candidate frame. A 0xA5 at the very end is kept for its possible
        // partner, so the bytes 00 A5 00 A5 lose three bytes and keep the final A5.
        if (m_buffer[start] == kSyncFirst && (start + 1 == m_buffer.size() || m_buffer[start + 1] == kSyncSecond)) {
            break;
        }
        ++start;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(start));
}

void FrameDecoder::DropFirstByte() {
    // Counts one rejected candidate per call, so the count can include false sync pairs as well as
    // damaged real frames.
    ++m_dropped;
    m_buffer.erase(m_buffer.begin());
}

std::optional<WireFrame> FrameDecoder::Next() {
    for (;;) {
        DropLeadingGarbage();
        // The length field is not complete yet, so the decoder waits for more bytes.
        if (m_buffer.size() < kFrameHeaderSize) {
            return std::nullopt;
        }
        const size_t payloadLength = ReadU16(m_buffer.data() + 4);
        // A length that is too large means this sync pair did not start a real frame. Only its
        // first byte goes, so a real frame that begins inside the rejected bytes can still be
        // found.
        if (payloadLength > kMaxPayload) {
            DropFirstByte();
            continue;
        }
        const size_t frameSize = kFrameHeaderSize + payloadLength + kFrameTrailerSize;
        // A 10-byte payload needs 6 + 10 + 2 = 18 buffered bytes before its CRC can be checked.
        if (m_buffer.size() < frameSize) {
            return std::nullopt;
        }
        const uint16_t expected = ReadU16(m_buffer.data() + kFrameHeaderSize + payloadLength);
        const uint16_t actual = Crc16(m_buffer.data() + 2, kFrameHeaderSize - 2 + payloadLength, kFrameCrcSeed);
        if (expected != actual) {
            DropFirstByte();
            continue;
        }
        WireFrame frame;
        frame.command = m_buffer[2];
        frame.sequence = m_buffer[3];
        frame.crc = actual;
        frame.payload.assign(m_buffer.begin() + kFrameHeaderSize,
                             m_buffer.begin() + static_cast<std::ptrdiff_t>(kFrameHeaderSize + payloadLength));
        // Only this frame is removed; any bytes after it stay for the next call.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(frameSize));
        return frame;
    }
}

PayloadWriter& PayloadWriter::U8(uint8_t value) {
    m_data.push_back(value);
    return *this;
}

PayloadWriter& PayloadWriter::U16(uint16_t value) {
    m_data.push_back(static_cast<uint8_t>(value & 0xFF));
    m_data.push_back(static_cast<uint8_t>(value >> 8));
    return *this;
}

PayloadWriter& PayloadWriter::U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        m_data.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
    }
    return *this;
}

PayloadWriter& PayloadWriter::Bytes(std::span<const uint8_t> bytes) {
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    return *this;
}

bool PayloadReader::Take(size_t count, std::span<const uint8_t>& bytes) {
    // Once the reader has failed, every later Take also fails, even when enough bytes remain, so
    // fields after a short one are never misread.
    if (!m_ok || m_rest.size() < count) {
        m_ok = false;
        return false;
    }
    bytes = m_rest.first(count);
    m_rest = m_rest.subspan(count);
    return true;
}

bool PayloadReader::U8(uint8_t& value) {
    std::span<const uint8_t> bytes;
    if (!Take(1, bytes)) {
        return false;
    }
    value = bytes[0];
    return true;
}

bool PayloadReader::U16(uint16_t& value) {
    std::span<const uint8_t> bytes;
    if (!Take(2, bytes)) {
        return false;
    }
    value = ReadU16(bytes.data());
    return true;
}

bool PayloadReader::U32(uint32_t& value) {
    std::span<const uint8_t> bytes;
    if (!Take(4, bytes)) {
        return false;
    }
    // Widening each byte before shifting keeps bytes[3] << 24 inside an unsigned type.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool PayloadReader::I32(int32_t& value) {
    uint32_t raw = 0;
    if (!U32(raw)) {
        return false;
    }
    // Reinterprets the bits as two's complement, so 0xFFFFFFFF reads as -1.
    value = static_cast<int32_t>(raw);
    return true;
}

bool PayloadReader::Bytes(size_t count, std::span<const uint8_t>& bytes) {
    return Take(count, bytes);
}

} // namespace podlink
