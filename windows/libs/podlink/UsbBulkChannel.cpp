#include "UsbBulkChannel.h"

#include "PortPermission.h"
#include "podlink/LinkerTypes.h"

#include "utils/errors/StatusSubject.h"
#include "utils/threads/WaitTime.h"

#include <fcntl.h>
#include <libusb.h>
#include <poll.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace podlink {
namespace {

using Clock = std::chrono::steady_clock;

// An IN transfer asks for this much, in whole packets so that a full packet
// from the station always fits; it ends early at the short packet (or the
// zero-length one) that closes every answer of the station.
constexpr size_t kInputSize = 16384;
// How much later than its own time-out a transfer may come back, and how
// long libusb may take to give back a cancelled one, before it is given up.
constexpr std::chrono::milliseconds kLateness{1000};
constexpr std::chrono::milliseconds kCancelWait{2000};

int TransferTimeout(std::chrono::milliseconds timeout) {
    // To libusb 0 means no time-out at all.
    return static_cast<int>(std::clamp<long long>(timeout.count(), 1, INT_MAX));
}

// libusb reports EPERM (a device cgroup, a security module) as an I/O error;
// the device file tells which it was.
bool DeviceFileRefused(const std::string& path) {
    const int file = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file >= 0) {
        close(file);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

std::string Describe(const UsbStationIdentity& identity, const BulkEndpoints& endpoints) {
    char text[200];
    std::snprintf(text, sizeof(text),
                  "station %04x:%04x release %x.%02x at %s: interface %u, bulk OUT 0x%02x, IN 0x%02x, %u-byte packets",
                  identity.vendor, identity.product, identity.release >> 8, identity.release & 0xFF,
                  identity.DevicePath().c_str(), endpoints.interfaceNumber, endpoints.out, endpoints.in,
                  endpoints.inPacketSize);
    return text;
}

} // namespace

// A submitted transfer and the memory it reads or writes. libusb owns both
// until it calls Finished; a transfer given up on (orphaned) frees itself
// there.
struct UsbBulkChannel::PendingTransfer {
    libusb_transfer* transfer = nullptr;
    std::vector<uint8_t> buffer;
    int done = 0;
    bool orphaned = false;

    static void LIBUSB_CALL Finished(libusb_transfer* transfer) {
        auto* pending = static_cast<PendingTransfer*>(transfer->user_data);
        if (pending->orphaned) {
            libusb_free_transfer(transfer);
            delete pending;
            return;
        }
        pending->done = 1;
    }
};

UsbBulkChannel::~UsbBulkChannel() {
    Close();
}

int32_t UsbBulkChannel::Open(std::string& note) {
    Close();
    m_context = UsbContext::Create();
    if (!m_context) {
        note = "USB cannot be used on this machine (libusb does not start)";
        return kStatusNoStation;
    }
    std::vector<std::string> refused;
    std::string reasons;
    std::string busy;
    bool opened = false;
    ForEachUsbStation(m_context->Get(), [&](libusb_device* device, const UsbStationIdentity& identity) {
        std::string reason;
        const int32_t status = Claim(device, identity, reason);
        opened = status == kStatusSuccess;
        if (status == kStatusPortNotPermitted) {
            refused.push_back(identity.DevicePath());
        } else if (!opened) {
            reasons += (reasons.empty() ? "" : "; ") + reason;
        }
        if (status == kStatusStationInUse && busy.empty()) {
            busy = reason;
        }
        return !opened;
    });
    if (opened) {
        note = Describe(m_identity, m_endpoints);
        return kStatusSuccess;
    }
    m_context.reset();
    // What the user can act on comes first: a station that may not be
    // opened, then one that another program holds.
    if (!refused.empty()) {
        note = RefusedPortsAdvice(refused, {});
        StatusSubject::Set(kStatusPortNotPermitted, note);
        return kStatusPortNotPermitted;
    }
    note = reasons.empty() ? "no station is plugged into a USB port" : reasons;
    if (!busy.empty()) {
        StatusSubject::Set(kStatusStationInUse, busy);
        return kStatusStationInUse;
    }
    return kStatusNoStation;
}

int32_t UsbBulkChannel::Claim(libusb_device* device, const UsbStationIdentity& identity, std::string& note) {
    const std::string where = identity.DevicePath();
    libusb_config_descriptor* configuration = nullptr;
    const bool configured = libusb_get_active_config_descriptor(device, &configuration) == LIBUSB_SUCCESS;
    if (!configured && libusb_get_config_descriptor(device, 0, &configuration) != LIBUSB_SUCCESS) {
        note = where + ": its descriptors cannot be read";
        return kStatusNoStation;
    }
    const std::optional<BulkEndpoints> endpoints = FindBulkEndpoints(*configuration);
    libusb_free_config_descriptor(configuration);
    if (!endpoints) {
        note = where + " has no pair of bulk endpoints";
        return kStatusNoStation;
    }
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened == LIBUSB_ERROR_ACCESS || (opened == LIBUSB_ERROR_IO && DeviceFileRefused(where))) {
        return kStatusPortNotPermitted;
    }
    if (opened != LIBUSB_SUCCESS) {
        note = where + " cannot be opened (" + libusb_error_name(opened) + ")";
        return kStatusNoStation;
    }
    // A kernel driver that holds the interface lets go of it while it is
    // ours (detached and claimed in one step, so that it cannot come back in
    // between) and gets it back when we release it.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    int result = configured ? LIBUSB_SUCCESS : libusb_set_configuration(handle, endpoints->configuration);
    if (result == LIBUSB_SUCCESS) {
        result = libusb_claim_interface(handle, endpoints->interfaceNumber);
    }
    if (result == LIBUSB_SUCCESS && endpoints->alternateSetting != 0) {
        result = libusb_set_interface_alt_setting(handle, endpoints->interfaceNumber, endpoints->alternateSetting);
        if (result != LIBUSB_SUCCESS) {
            libusb_release_interface(handle, endpoints->interfaceNumber);
        }
    }
    if (result != LIBUSB_SUCCESS) {
        note = where + (result == LIBUSB_ERROR_BUSY
                            ? " is in use by another program"
                            : std::string(" cannot be claimed (") + libusb_error_name(result) + ")");
        libusb_close(handle);
        return result == LIBUSB_ERROR_BUSY ? kStatusStationInUse : kStatusNoStation;
    }
    m_handle = handle;
    m_identity = identity;
    m_endpoints = *endpoints;
    return kStatusSuccess;
}

void UsbBulkChannel::Close() {
    // A transfer libusb never gave back may still write into its memory
    // through this handle: then the handle and the context are left alone.
    if (m_orphans > 0) {
        m_handle = nullptr;
        static_cast<void>(m_context.release());
        m_orphans = 0;
    }
    if (m_handle != nullptr) {
        libusb_release_interface(m_handle, m_endpoints.interfaceNumber);
        libusb_close(m_handle);
        m_handle = nullptr;
    }
    m_context.reset();
    m_input.clear();
    m_inputStart = 0;
}

int32_t UsbBulkChannel::Send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    size_t sent = 0;
    const int32_t status = Transfer(m_endpoints.out, data, timeout, sent);
    return status == kStatusSuccess && sent != bytes.size() ? kStatusLinkLost : status;
}

int32_t UsbBulkChannel::Receive(std::span<uint8_t> buffer, size_t& received, std::chrono::milliseconds timeout) {
    received = 0;
    if (!IsOpen()) {
        return kStatusLinkNotOpen;
    }
    const auto deadline = Clock::now() + timeout;
    const size_t packet = std::max<size_t>(m_endpoints.inPacketSize, 1);
    while (m_inputStart >= m_input.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return kStatusLinkTimeout;
        }
        std::vector<uint8_t> data(std::max(kInputSize / packet, size_t{1}) * packet);
        size_t count = 0;
        const int32_t status = Transfer(m_endpoints.in, data, left, count);
        data.resize(count);
        m_input = std::move(data);
        m_inputStart = 0;
        // Bytes that came before a failure are delivered; the next call
        // meets the failure again.
        if (status != kStatusSuccess && count == 0) {
            return status;
        }
    }
    received = std::min(buffer.size(), m_input.size() - m_inputStart);
    std::copy_n(m_input.begin() + static_cast<std::ptrdiff_t>(m_inputStart), received, buffer.begin());
    m_inputStart += received;
    return kStatusSuccess;
}

int32_t UsbBulkChannel::Transfer(uint8_t endpoint, std::vector<uint8_t>& data, std::chrono::milliseconds timeout,
                                 size_t& transferred) {
    transferred = 0;
    if (!IsOpen()) {
        return kStatusLinkNotOpen;
    }
    // Once the run is told to stop, nothing more goes to the station.
    pollfd abandon{m_abandon, POLLIN, 0};
    if (m_abandon >= 0 && poll(&abandon, 1, 0) > 0 && (abandon.revents & POLLIN) != 0) {
        return kStatusAbandoned;
    }
    auto pending = std::make_unique<PendingTransfer>();
    pending->transfer = libusb_alloc_transfer(0);
    if (pending->transfer == nullptr) {
        return kStatusLinkLost;
    }
    pending->buffer.swap(data);
    libusb_fill_bulk_transfer(pending->transfer, m_handle, endpoint, pending->buffer.data(),
                              static_cast<int>(pending->buffer.size()), &PendingTransfer::Finished, pending.get(),
                              TransferTimeout(timeout));
    if (libusb_submit_transfer(pending->transfer) != LIBUSB_SUCCESS) {
        libusb_free_transfer(pending->transfer);
        data.swap(pending->buffer);
        return kStatusLinkLost; // the station is gone, or the link broke
    }
    const int32_t cancelled = AwaitTransfer(*pending, Clock::now() + timeout);
    if (pending->orphaned) {
        static_cast<void>(pending.release());
        ++m_orphans;
        return kStatusLinkLost;
    }
    transferred = static_cast<size_t>(std::max(pending->transfer->actual_length, 0));
    const libusb_transfer_status status = pending->transfer->status;
    libusb_free_transfer(pending->transfer);
    data.swap(pending->buffer);
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return kStatusSuccess;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return kStatusLinkTimeout;
    case LIBUSB_TRANSFER_CANCELLED:
        return cancelled;
    default:
        return kStatusLinkLost; // pulled out (no device), stalled, overflowed
    }
}

// Handles the context's events until libusb gives the transfer back: done,
// timed out, or gone with the device. Once the abandon descriptor turns
// readable, or the transfer outlives its own time-out, it is cancelled; a
// cancelled transfer that does not come back either is given up (orphaned).
// Returns why it was cancelled (240, 191), or 110.
int32_t UsbBulkChannel::AwaitTransfer(PendingTransfer& pending, Clock::time_point deadline) {
    int32_t cancelled = kStatusSuccess;
    Clock::time_point limit = deadline + kLateness;
    while (pending.done == 0) {
        const Wake wake = WaitForEvents(limit, cancelled == kStatusSuccess);
        if (wake != Wake::Events) {
            if (cancelled != kStatusSuccess) {
                pending.orphaned = true;
                return cancelled;
            }
            cancelled = wake == Wake::Abandon ? kStatusAbandoned : kStatusLinkTimeout;
            libusb_cancel_transfer(pending.transfer);
            limit = Clock::now() + kCancelWait;
        }
        timeval immediately{0, 0};
        libusb_handle_events_timeout_completed(m_context->Get(), &immediately, &pending.done);
    }
    return cancelled;
}

UsbBulkChannel::Wake UsbBulkChannel::WaitForEvents(Clock::time_point until, bool watchAbandon) const {
    std::vector<pollfd> descriptors;
    if (const libusb_pollfd** list = libusb_get_pollfds(m_context->Get())) {
        for (size_t index = 0; list[index] != nullptr; ++index) {
            descriptors.push_back({list[index]->fd, list[index]->events, 0});
        }
        libusb_free_pollfds(list);
    }
    const bool abandonWatched = watchAbandon && m_abandon >= 0;
    if (abandonWatched) {
        descriptors.push_back({m_abandon, POLLIN, 0});
    }
    int timeout = qv::pollTimeoutUntil(until);
    // Where libusb has no timer descriptor, its time-outs need a poll that
    // ends in time for them.
    timeval next{};
    if (libusb_get_next_timeout(m_context->Get(), &next) == 1) {
        timeout = std::min(timeout, static_cast<int>(next.tv_sec * 1000 + (next.tv_usec + 999) / 1000));
    }
    const int ready = poll(descriptors.data(), descriptors.size(), timeout);
    if (abandonWatched && ready > 0 && (descriptors.back().revents & POLLIN) != 0) {
        return Wake::Abandon;
    }
    return ready == 0 && Clock::now() >= until ? Wake::Deadline : Wake::Events;
}

} // namespace podlink
