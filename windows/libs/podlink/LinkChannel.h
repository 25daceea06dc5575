#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

// The host's end of a link to a station, whatever carries its bytes: a serial
// line or a socket (DescriptorChannel), or the bulk endpoints of a station on
// USB (UsbBulkChannel). Every wait has a time-out and ends early, with 240,
// once the abandon descriptor turns readable.
namespace podlink {

class LinkChannel {
public:
    virtual ~LinkChannel() = default;

    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // A descriptor that turns readable when every wait is to be given up
    // (an event's, see LinkerDLLBase::AbandonWaitsOn); -1 for none. Not
    // owned.
    virtual void SetAbandonDescriptor(int descriptor) = 0;

    // Writes every byte: 110, 191 when the link did not take them in time,
    // 192 when it failed or is closed, 190 when nothing is open, 240 when
    // abandoned.
    virtual int32_t Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) = 0;
    // Waits for at least one byte: 110 with received set, 191 on time-out,
    // 192 when the other side went away, 190 when nothing is open, 240 when
    // abandoned.
    virtual int32_t Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout) = 0;
};

} // namespace podlink
