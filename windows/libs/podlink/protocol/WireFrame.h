#pragma once

#include "podlink/protocol/StationProtocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Frames of the station wire protocol (layout in StationProtocol.h) and the
// little helpers that build and read their payloads.
namespace podlink {

struct WireFrame {
    uint8_t command = 0;
    uint8_t sequence = 0;
    std::vector<uint8_t> payload;
    // The frame's CRC as received; tells a repeated request from a new one.
    uint16_t crc = 0;
};

// The bytes of one frame. The payload must not exceed kMaxPayload.
std::vector<uint8_t> EncodeFrame(uint8_t command, uint8_t sequence, std::span<const uint8_t> payload);

// Finds frames in a byte stream. Bytes before a sync pair, frames with a bad
// CRC and frames that announce more than kMaxPayload are dropped, and the
// search goes on one byte after the dropped frame's start. Never holds more
// than one frame's worth of bytes.
class FrameDecoder {
public:
    // Adds received bytes.
    void Feed(std::span<const uint8_t> bytes);
    // The next complete frame, if one has arrived.
    std::optional<WireFrame> Next();
    // Drops a partial frame (the sender went quiet mid-frame).
    void Clear() { m_buffer.clear(); }
    bool HasPartialFrame() const { return !m_buffer.empty(); }
    // Frames dropped for a bad CRC or length since construction.
    uint32_t DroppedFrames() const { return m_dropped; }

private:
    void DropLeadingGarbage();
    void DropFirstByte();

    std::vector<uint8_t> m_buffer;
    uint32_t m_dropped = 0;
};

// Appends little-endian numbers and bytes to a payload.
class PayloadWriter {
public:
    PayloadWriter& U8(uint8_t value);
    PayloadWriter& U16(uint16_t value);
    PayloadWriter& U32(uint32_t value);
    PayloadWriter& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    PayloadWriter& Bytes(std::span<const uint8_t> bytes);
    const std::vector<uint8_t>& Data() const { return m_data; }
    std::vector<uint8_t> Take() { return std::move(m_data); }

private:
    std::vector<uint8_t> m_data;
};

// Reads a payload front to back. Every getter returns false, and leaves its
// output alone, when fewer bytes remain than it needs; the reader then stays
// failed, so a caller may read all fields and check Ok() once.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const uint8_t> payload) : m_rest(payload) {}
    bool U8(uint8_t& value);
    bool U16(uint16_t& value);
    bool U32(uint32_t& value);
    bool I32(int32_t& value);
    bool Bytes(size_t count, std::span<const uint8_t>& bytes);
    std::span<const uint8_t> Rest() const { return m_rest; }
    bool Ok() const { return m_ok; }

private:
    bool Take(size_t count, std::span<const uint8_t>& bytes);

    std::span<const uint8_t> m_rest;
    bool m_ok = true;
};

} // namespace podlink
