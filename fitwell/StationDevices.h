#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fitwell {

// A USB hardware identifier of the station, as the driver package names it
// and as sysfs shows it.
struct hardwareId {
    const char* text; // "USB\VID_5A1D&PID_0001"
    std::uint16_t vendor;
    std::uint16_t product;
};

// The USB devices connected to the machine, as sysfs lists them under
// bus/usb/devices (each with idVendor and idProduct).
class CStationDevices {
public:
    // The station's identifiers, in the order the installer tries them.
    static const std::array<hardwareId, 4>& HardwareIds();

    // Reads the device list below sysfsRoot; a machine without USB devices
    // (no such folder) has none.
    static CStationDevices Scan(const std::string& sysfsRoot);

    // The sysfs paths of the devices with this identifier, in name order.
    std::vector<std::string> PresentWith(const hardwareId& identifier) const;

private:
    struct usbDevice {
        std::string path;
        std::uint16_t vendor;
        std::uint16_t product;
    };

    std::vector<usbDevice> m_devices;
};

} // namespace fitwell
