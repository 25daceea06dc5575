#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// The host's end of a link to a station: a serial line or a socket, as a
// non-blocking descriptor. Every wait has a time-out.
namespace podlink {

class LinkChannel {
public:
    LinkChannel() = default;
    ~LinkChannel() { Close(); }
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    // Takes ownership of an open descriptor (closing any previous one).
    void Adopt(int descriptor);
    void Close();
    bool IsOpen() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; }
    // A descriptor that turns readable when every wait is to be given up
    // (an event's, see LinkerDLLBase::AbandonWaitsOn); -1 for none. Not
    // owned. A wait that sees it ready ends with 240.
    void SetAbandonDescriptor(int descriptor) { m_abandon = descriptor; }

    // Writes every byte: 110, 191 when the line did not take them in time,
    // 192 when it failed or is closed, 190 when nothing is open, 240 when
    // abandoned.
    int32_t Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout);
    // Waits for at least one byte: 110 with received set, 191 on time-out,
    // 192 when the other side went away, 190 when nothing is open, 240 when
    // abandoned.
    int32_t Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout);
    // Drops whatever has arrived and not been read.
    void DiscardInput();

private:
    int32_t WaitUntilReady(short events, short failures, std::chrono::steady_clock::time_point deadline) const;

    int m_descriptor = -1;
    int m_abandon = -1;
};

} // namespace podlink
