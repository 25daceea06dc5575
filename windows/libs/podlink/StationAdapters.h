#pragma once

#include "podlink/PodLinkExport.h"

#include <cstdint>
#include <string>

// Which serial ports are the station's: the port of a USB serial adapter
// (ttyUSB, ttyACM) whose USB device has one of the station's identifiers. The
// port search opens and configures only these (and the ports that the
// settings or QV_SERIAL_PORTS name), so that other devices' lines are left
// alone.
namespace podlink {

struct UsbIdentifier {
    uint16_t vendor;
    uint16_t product;
};

// The station's USB identifiers, as its udev rules name them.
inline constexpr UsbIdentifier kStationUsbIdentifiers[] = {
    {0x5A1D, 0x0001},
    {0x5A1D, 0x0002},
    {0x1D5A, 0x0100},
    {0x1D5A, 0x0200},
};

// True for one of the four identifiers above.
QV_PODLINK_API bool IsStationUsbIdentifier(uint16_t vendor, uint16_t product);

// Where sysfs is: QV_SYSFS_ROOT (tests), otherwise /sys.
QV_PODLINK_API std::string SysfsRoot();

// True when the port (a device path, links followed) is a tty whose USB
// device, found above it in sysfs, has one of the station's identifiers.
QV_PODLINK_API bool IsStationAdapter(const std::string& port, const std::string& sysfsRoot);

} // namespace podlink
