#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What an emulated station on USB looks like to the host: its identifiers,
// the interface and endpoints its descriptors describe, its speed and the
// kernel driver that holds its interface when it is plugged in.
namespace qvstation {

struct UsbStationShape {
    uint16_t vendor = 0x5A1D;
    uint16_t product = 0x0001;
    uint16_t release = 0x0207; // bcdDevice
    uint8_t outEndpoint = 0x02;
    uint8_t inEndpoint = 0x81;
    // 64 for a full-speed device, 512 for a high-speed one.
    uint16_t packetSize = 64;
    // An interface with an interrupt endpoint comes first, so that the bulk
    // pair is on interface 1.
    bool leadingInterface = false;
    // A kernel driver that holds the bulk interface until the host takes it
    // (empty: none).
    std::string kernelDriver{};

    // The interface that carries the bulk pair.
    uint8_t BulkInterface() const { return leadingInterface ? 1 : 0; }
    // The device descriptor followed by the configuration with its
    // interfaces and endpoints, as sysfs and usbfs give them.
    std::vector<uint8_t> Descriptors() const;
};

} // namespace qvstation
