/*
 * Wraps a umockdev testbed and adds emulated stations to it. Add gives each device the next
 * address on bus 1 and derives its sysfs path and /dev node from that address. It then hands
 * umockdev a text record built from the shape. Announce and Remove send the matching uevents. The
 * constructor keeps the testbed's root directory, so FileOf can map a testbed path to its real
 * file.
 */
#include "UsbTestbed.h"

#include <umockdev.h>

#include <algorithm>
#include <cstdio>

namespace qvstation {
namespace {

// Two uppercase hex digits per byte; digits has room for them plus the terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X", byte);
        text += digits;
    }
    return text;
}

// The device in umockdev's record format: its udev properties (E:), sysfs
// attributes (A:, H: for binary ones) and device file (N:, with the
// descriptors usbfs reads from it).
std::string Record(const UsbStationShape& shape, const std::string& sysfs, uint8_t address) {
    const std::string descriptors = Hex(shape.Descriptors());
    // The hex descriptors appear twice, in the device file and in the sysfs attribute, hence twice
    // their size plus room for everything else.
    std::string text(2 * descriptors.size() + 1024, '\0');
    // substr(4) drops the leading /sys for the P: line. dev uses major 189 and minor address − 1,
    // so address 2 gives 189:1. The speed is 12 or 480 depending on the packet size.
    const int length =
        std::snprintf(text.data(), text.size(),
                      "P: %s\n"
                      "N: bus/usb/001/%03u=%s\n"
                      "E: DEVNAME=/dev/bus/usb/001/%03u\n"
                      "E: DEVTYPE=usb_device\n"
                      "E: DRIVER=usb\n"
                      "E: SUBSYSTEM=usb\n"
                      "E: BUSNUM=001\n"
                      "E: DEVNUM=%03u\n"
                      "E: PRODUCT=%x/%x/%x\n"
                      "A: idVendor=%04x\n"
                      "A: idProduct=%04x\n"
                      "A: bcdDevice=%04x\n"
                      "A: busnum=1\n"
                      "A: devnum=%u\n"
                      "A: speed=%s\n"
                      "A: bConfigurationValue=1\n"
                      "A: dev=189:%u\n"
                      "H: descriptors=%s\n",
                      sysfs.substr(4).c_str(), address, descriptors.c_str(), address, address, shape.vendor,
                      shape.product, shape.release, shape.vendor, shape.product, shape.release, address,
                      shape.packetSize == 64 ? "12" : "480", address - 1u, descriptors.c_str());
    // Trims the buffer to the characters written; a negative result from snprintf leaves it empty.
    text.resize(static_cast<size_t>(std::max(length, 0)));
    return text;
}

} // namespace

UsbTestbed::UsbTestbed() : m_testbed(umockdev_testbed_new()) {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    m_root = root;
    g_free(root);
}

UsbTestbed::~UsbTestbed() {
    g_object_unref(m_testbed);
}

bool UsbTestbed::Add(const UsbStationShape& shape, Device& device, std::string& error) {
    // Addresses start at 2 and go up with each Add, so a device plugged in again gets a new node.
    // Example: address 2 gives .../usb1/1-2 and /dev/bus/usb/001/002.
    const uint8_t address = m_nextAddress++;
    device.address = address;
    device.sysfsPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(address);
    char node[32];
    std::snprintf(node, sizeof(node), "/dev/bus/usb/001/%03u", address);
    device.node = node;
    GError* failure = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed, Record(shape, device.sysfsPath, address).c_str(), &failure)) {
        // The message is copied out before the GError is freed.
        error = failure->message;
        g_error_free(failure);
        return false;
    }
    return true;
}

void UsbTestbed::Announce(const Device& device) {
    umockdev_testbed_uevent(m_testbed, device.sysfsPath.c_str(), "add");
}

void UsbTestbed::Remove(const Device& device) {
    // The remove uevent goes out while the device is still in the testbed.
    umockdev_testbed_uevent(m_testbed, device.sysfsPath.c_str(), "remove");
    umockdev_testbed_remove_device(m_testbed, device.sysfsPath.c_str());
}

std::string UsbTestbed::FileOf(const std::string& path) const {
    return m_root + path;
}

} // namespace qvstation
