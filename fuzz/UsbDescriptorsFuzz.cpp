// A USB device's configuration descriptor is outside input: whatever
// interfaces, settings and endpoints it describes, the search for the bulk
// pair must not crash, and a pair it finds must be one the descriptor has.
// libusb parses the bytes; the input here chooses the parsed shape.
#include "BulkEndpoints.h"

#include <libusb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Hands out the input bytes in order, then 0 once they run out, so any input, even an empty one,
// builds a complete descriptor shape.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_offset < m_size ? m_data[m_offset++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

bool Holds(const libusb_interface_descriptor& setting, uint8_t address, uint16_t packetSize) {
    for (int index = 0; index < setting.bNumEndpoints; ++index) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[index];
        if (endpoint.bEndpointAddress == address &&
            (endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK &&
            (endpoint.wMaxPacketSize & 0x07FF) == packetSize) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    libusb_config_descriptor configuration{};
    configuration.bConfigurationValue = bytes.Next();
    // The moduli bound the shape to at most 4 interfaces, 3 settings each and 7 endpoints per
    // setting, so no input can ask for a large allocation.
    configuration.bNumInterfaces = bytes.Next() % 5;
    std::vector<libusb_interface> interfaces(configuration.bNumInterfaces);
    std::vector<std::vector<libusb_interface_descriptor>> settings(interfaces.size());
    // These nested vectors own every array the libusb structs point into. They must not be resized
    // after the pointers are taken, and they outlive FindBulkEndpoints.
    std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints(interfaces.size());
    for (size_t interface = 0; interface < interfaces.size(); ++interface) {
        settings[interface].resize(bytes.Next() % 4);
        endpoints[interface].resize(settings[interface].size());
        for (size_t setting = 0; setting < settings[interface].size(); ++setting) {
            libusb_interface_descriptor& descriptor = settings[interface][setting];
            descriptor.bInterfaceNumber = bytes.Next();
            descriptor.bAlternateSetting = bytes.Next();
            descriptor.bNumEndpoints = bytes.Next() % 8;
            std::vector<libusb_endpoint_descriptor>& list = endpoints[interface][setting];
            list.resize(descriptor.bNumEndpoints);
            for (libusb_endpoint_descriptor& endpoint : list) {
                endpoint.bEndpointAddress = bytes.Next();
                endpoint.bmAttributes = bytes.Next();
                // Two bytes, low first, form the 16-bit size; for example 0x40 then 0x02 gives
                // 0x0240.
                endpoint.wMaxPacketSize = static_cast<uint16_t>(bytes.Next() | (bytes.Next() << 8));
            }
            // Empty lists get nullptr rather than data() of an empty vector.
            descriptor.endpoint = list.empty() ? nullptr : list.data();
        }
        interfaces[interface].altsetting = settings[interface].empty() ? nullptr : settings[interface].data();
        interfaces[interface].num_altsetting = static_cast<int>(settings[interface].size());
    }
    configuration.interface = interfaces.empty() ? nullptr : interfaces.data();

    const auto found = podlink::FindBulkEndpoints(configuration);
    if (!found) {
        return 0;
    }
    bool held = false;
    // The pair counts as held only if one single setting with the reported interface and alternate
    // setting numbers has both endpoints as bulk with the reported sizes. Settings may repeat
    // numbers, and any one that fits is enough.
    for (const auto& list : settings) {
        for (const libusb_interface_descriptor& setting : list) {
            held = held ||
                   (setting.bInterfaceNumber == found->interfaceNumber &&
                    setting.bAlternateSetting == found->alternateSetting &&
                    Holds(setting, found->out, found->outPacketSize) && Holds(setting, found->in, found->inPacketSize));
        }
    }
    // in must carry the IN direction bit and out the OUT bit, and neither may have endpoint number
    // 0.
    const bool directions = (found->in & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN &&
                            (found->out & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_OUT &&
                            (found->in & LIBUSB_ENDPOINT_ADDRESS_MASK) != 0 &&
                            (found->out & LIBUSB_ENDPOINT_ADDRESS_MASK) != 0;
    if (!held || !directions || found->inPacketSize == 0 || found->outPacketSize == 0 ||
        found->configuration != configuration.bConfigurationValue) {
        // Trapping on any mismatch makes the fuzzer record this input as a failure.
        __builtin_trap();
    }
    return 0;
}
