#pragma once

#include <cstdint>
#include <optional>

struct libusb_config_descriptor;

// Where a station's frames travel on USB: the interface setting with one bulk
// OUT and one bulk IN endpoint, as the configuration descriptor describes it.
// The station's descriptors decide the numbers; nothing here assumes them.
namespace podlink {

struct BulkEndpoints {
    uint8_t configuration = 0; // bConfigurationValue
    uint8_t interfaceNumber = 0;
    uint8_t alternateSetting = 0;
    uint8_t out = 0; // endpoint addresses
    uint8_t in = 0;
    uint16_t outPacketSize = 0; // wMaxPacketSize, in bytes
    uint16_t inPacketSize = 0;
};

// The first interface setting, in descriptor order, that has a bulk OUT and a
// bulk IN endpoint with a packet size; the first endpoint of each direction
// counts. None when the configuration has no such setting. The descriptor
// comes from the device: counts and sizes are checked, not trusted.
std::optional<BulkEndpoints> FindBulkEndpoints(const libusb_config_descriptor& configuration);

} // namespace podlink
