#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device;

// The stations plugged into the machine's USB ports: the devices that carry
// one of the station's four identifiers (StationAdapters.h).
namespace podlink {

struct UsbStationIdentity {
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint16_t release = 0; // bcdDevice
    uint8_t bus = 0;
    uint8_t address = 0;

    // The device file libusb opens: /dev/bus/usb/BBB/DDD.
    std::string DevicePath() const;
    bool operator==(const UsbStationIdentity&) const = default;
};

// Calls visit for each station in the order libusb lists the devices, until
// visit returns false. The device is valid during the call only.
void ForEachUsbStation(libusb_context* context,
                       const std::function<bool(libusb_device*, const UsbStationIdentity&)>& visit);

std::vector<UsbStationIdentity> ListUsbStations(libusb_context* context);

} // namespace podlink
