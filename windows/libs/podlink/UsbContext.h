#pragma once

#include <memory>

struct libusb_context;

// One libusb context of our own, so that the device library, the station
// monitor and any other user of libusb in the process never share state.
namespace podlink {

class UsbContext {
public:
    // A new context; null when libusb cannot start (no USB support at all).
    static std::unique_ptr<UsbContext> Create();
    ~UsbContext();
    UsbContext(const UsbContext&) = delete;
    UsbContext& operator=(const UsbContext&) = delete;

    libusb_context* Get() const { return m_context; }

private:
    explicit UsbContext(libusb_context* context) : m_context(context) {}

    libusb_context* m_context;
};

} // namespace podlink
