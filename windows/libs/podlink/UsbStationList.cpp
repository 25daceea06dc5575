/*
 * Walks libusb's device list, keeps only the devices whose vendor and product pair
 * IsStationUsbIdentifier accepts, and hands each one to a callback together with its identity of
 * vendor, product, release, bus and address. ListUsbStations collects every identity through that
 * same walk. DevicePath turns an identity into a device file path built from its bus and address.
 */
#include "UsbStationList.h"

#include <libusb.h>

#include "podlink/StationAdapters.h"

#include <cstdio>

namespace podlink {

std::string UsbStationIdentity::DevicePath() const {
    char path[32];
    // Each field is padded to three digits, so bus 1 and address 7 give /dev/bus/usb/001/007; a
    // uint8_t has at most three digits, so 32 bytes are enough.
    std::snprintf(path, sizeof(path), "/dev/bus/usb/%03u/%03u", bus, address);
    return path;
}

void ForEachUsbStation(libusb_context* context,
                       const std::function<bool(libusb_device*, const UsbStationIdentity&)>& visit) {
    libusb_device** devices = nullptr;
    // A negative count is a libusb error code; the loop then does not run, and the free below is
    // skipped.
    const ssize_t count = libusb_get_device_list(context, &devices);
    for (ssize_t index = 0; index < count; ++index) {
        libusb_device_descriptor descriptor{};
        // A device whose descriptor cannot be read is skipped in the same way as a device that is
        // not a station.
        if (libusb_get_device_descriptor(devices[index], &descriptor) != LIBUSB_SUCCESS ||
            !IsStationUsbIdentifier(descriptor.idVendor, descriptor.idProduct)) {
            continue;
        }
        const UsbStationIdentity identity{descriptor.idVendor, descriptor.idProduct, descriptor.bcdDevice,
                                          libusb_get_bus_number(devices[index]),
                                          libusb_get_device_address(devices[index])};
        if (!visit(devices[index], identity)) {
            // Leaving early still reaches the free below.
            break;
        }
    }
    if (count >= 0) {
        // The 1 drops libusb's reference on each listed device, which is why a device handed to
        // visit is valid only during the call.
        libusb_free_device_list(devices, 1);
    }
}

std::vector<UsbStationIdentity> ListUsbStations(libusb_context* context) {
    std::vector<UsbStationIdentity> stations;
    ForEachUsbStation(context, [&](libusb_device*, const UsbStationIdentity& identity) {
        stations.push_back(identity);
        return true;
    });
    return stations;
}

} // namespace podlink
