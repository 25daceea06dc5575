#pragma once

#include "UsbStationShape.h"

#include <cstdint>
#include <string>

typedef struct _UMockdevTestbed UMockdevTestbed;

// A umockdev testbed: a sysfs and /dev of its own that every program started
// with umockdev's preload library and UMOCKDEV_DIR (set while the testbed
// lives, so children inherit it) sees instead of the machine's. USB devices
// are added on bus 1, each at the next address, as the kernel numbers a
// device plugged in again, with the uevents udev would send.
//
// One testbed per process at a time (umockdev's own rule).
namespace qvstation {

class UsbTestbed {
public:
    UsbTestbed();
    ~UsbTestbed();
    UsbTestbed(const UsbTestbed&) = delete;
    UsbTestbed& operator=(const UsbTestbed&) = delete;

    struct Device {
        std::string sysfsPath; // /sys/devices/...
        std::string node;      // /dev/bus/usb/001/DDD
        uint8_t address = 0;
    };

    // Adds a device with the shape's identifiers and descriptors. False with
    // error set.
    bool Add(const UsbStationShape& shape, Device& device, std::string& error);
    // Sends the device's "add" uevent, once its device file is ready.
    void Announce(const Device& device);
    // Sends the device's "remove" uevent and takes it out.
    void Remove(const Device& device);
    // The file behind a path of the testbed (its real place on disk).
    std::string FileOf(const std::string& path) const;

    UMockdevTestbed* Get() const { return m_testbed; }

private:
    UMockdevTestbed* m_testbed;
    std::string m_root;
    uint8_t m_nextAddress = 2;
};

} // namespace qvstation
