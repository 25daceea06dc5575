/*
 * Searches a USB configuration descriptor for the first interface setting that offers both a bulk
 * IN and a bulk OUT endpoint. FindBulkEndpoints walks the interfaces and their alternate settings
 * in descriptor order and hands each setting to FindInSetting. FindInSetting keeps the first
 * usable endpoint of each direction, and it fills in the setting's numbers only when both
 * directions were found.
 */
#include "BulkEndpoints.h"

#include <libusb.h>

namespace podlink {
namespace {

// Bits 0 to 10 of wMaxPacketSize are the size; the bits above count extra
// transactions of periodic endpoints.
constexpr uint16_t kPacketSizeMask = 0x07FF;

std::optional<BulkEndpoints> FindInSetting(uint8_t configuration, const libusb_interface_descriptor& setting) {
    BulkEndpoints found;
    for (int index = 0; setting.endpoint != nullptr && index < setting.bNumEndpoints; ++index) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[index];
        // Masking removes the periodic-transaction bits, so a wMaxPacketSize of 0x1400 gives
        // 0x400, a packet size of 1024 bytes.
        const uint16_t packetSize = endpoint.wMaxPacketSize & kPacketSizeMask;
        // Endpoint 0 is the control pipe, whatever a descriptor claims.
        if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK || packetSize == 0 ||
            (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_ADDRESS_MASK) == 0) {
            continue;
        }
        const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
        // Address 0 means no endpoint of that direction has been taken yet. That is sound because
        // endpoint 0 is skipped above. Later endpoints of a direction already taken are ignored.
        if (in && found.in == 0) {
            found.in = endpoint.bEndpointAddress;
            found.inPacketSize = packetSize;
        } else if (!in && found.out == 0) {
            found.out = endpoint.bEndpointAddress;
            found.outPacketSize = packetSize;
        }
    }
    // A setting with only one direction is rejected, and the caller goes on to the next setting.
    if (found.in == 0 || found.out == 0) {
        return std::nullopt;
    }
    found.configuration = configuration;
    found.interfaceNumber = setting.bInterfaceNumber;
    found.alternateSetting = setting.bAlternateSetting;
    return found;
}

} // namespace

std::optional<BulkEndpoints> FindBulkEndpoints(const libusb_config_descriptor& configuration) {
    for (int index = 0; configuration.interface != nullptr && index < configuration.bNumInterfaces; ++index) {
        const libusb_interface& interface = configuration.interface[index];
        for (int setting = 0; interface.altsetting != nullptr && setting < interface.num_altsetting; ++setting) {
            if (auto found = FindInSetting(configuration.bConfigurationValue, interface.altsetting[setting])) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace podlink
