#pragma once

#include "BulkEndpoints.h"
#include "LinkChannel.h"
#include "UsbContext.h"
#include "UsbStationList.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

struct libusb_device;
struct libusb_device_handle;

// A link to a station plugged into a USB port, through libusb: the station is
// found by its identifiers, opened, its interface taken from any kernel
// driver and claimed, and the frames travel over its bulk OUT and IN
// endpoints. Each transfer has the time-out its caller gives and is cancelled
// when the abandon descriptor turns readable; a station pulled out ends the
// transfer with 192. One thread at a time (the station client's lock).
namespace podlink {

class UsbBulkChannel : public LinkChannel {
public:
    UsbBulkChannel() = default;
    ~UsbBulkChannel() override;
    UsbBulkChannel(const UsbBulkChannel&) = delete;
    UsbBulkChannel& operator=(const UsbBulkChannel&) = delete;

    // Opens the first station that can be claimed: 110; 216 when a station
    // there may not be opened by this user (StatusSubject then holds the
    // device files and what to do); 217 when one is claimed by another
    // program (StatusSubject names it); 215 otherwise. note says what was
    // found, for the log.
    int32_t Open(std::string& note);
    // The station's identifiers and place; valid while open.
    const UsbStationIdentity& Identity() const { return m_identity; }

    bool IsOpen() const override { return m_handle != nullptr; }
    void Close() override;
    void SetAbandonDescriptor(int descriptor) override { m_abandon = descriptor; }
    int32_t Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) override;
    int32_t Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout) override;

private:
    struct PendingTransfer;
    enum class Wake { Events, Abandon, Deadline };

    // 110 when this device is now open and claimed; 216 when it may not be
    // opened; 217 when another program has claimed it, 215 otherwise, each
    // with note saying why.
    int32_t Claim(libusb_device* device, const UsbStationIdentity& identity, std::string& note);
    // One bulk transfer of data to its end. 110, 191, 192 or 240 (see
    // LinkChannel); transferred is what moved, even when it did not end well.
    int32_t Transfer(uint8_t endpoint, std::vector<uint8_t>& data, std::chrono::milliseconds timeout,
                     size_t& transferred);
    int32_t AwaitTransfer(PendingTransfer& pending, std::chrono::steady_clock::time_point deadline);
    Wake WaitForEvents(std::chrono::steady_clock::time_point until, bool watchAbandon) const;

    std::unique_ptr<UsbContext> m_context;
    libusb_device_handle* m_handle = nullptr;
    UsbStationIdentity m_identity;
    BulkEndpoints m_endpoints;
    int m_abandon = -1;
    // Bytes of the last IN transfer not yet handed to the caller.
    std::vector<uint8_t> m_input;
    size_t m_inputStart = 0;
    // Transfers that libusb did not give back after their cancel: their
    // memory stays with them, and the device is never closed under them.
    int m_orphans = 0;
};

} // namespace podlink
