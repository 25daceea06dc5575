/*
 * Builds the descriptor bytes an emulated station reports. The configuration descriptor is
 * assembled first, so that its total length can be patched in once all its parts are known. It may
 * start with an interface holding one interrupt endpoint, and always ends with the vendor-class
 * bulk interface and its OUT and IN endpoints. The whole configuration follows an 18-byte device
 * descriptor.
 */
#include "UsbStationShape.h"

namespace qvstation {
namespace {

constexpr uint8_t kDeviceDescriptor = 1;
constexpr uint8_t kConfigurationDescriptor = 2;
constexpr uint8_t kInterfaceDescriptor = 4;
constexpr uint8_t kEndpointDescriptor = 5;
constexpr uint8_t kBulk = 2;
constexpr uint8_t kInterrupt = 3;
constexpr uint8_t kVendorClass = 0xFF;

// Low byte first, as USB descriptors store their 16-bit fields.
void Append16(std::vector<uint8_t>& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendInterface(std::vector<uint8_t>& bytes, uint8_t number, uint8_t endpoints) {
    bytes.insert(bytes.end(), {9, kInterfaceDescriptor, number, 0, endpoints, kVendorClass, 0, 0, 0});
}

void AppendEndpoint(std::vector<uint8_t>& bytes, uint8_t address, uint8_t type, uint16_t packetSize) {
    bytes.insert(bytes.end(), {7, kEndpointDescriptor, address, type});
    Append16(bytes, packetSize);
    bytes.push_back(type == kInterrupt ? 10 : 0);
}

} // namespace

std::vector<uint8_t> UsbStationShape::Descriptors() const {
    // The total length starts as zero and is filled in at the end; bNumInterfaces comes out as 1
    // or 2, because the bulk interface is always the last one.
    std::vector<uint8_t> configuration = {
        9, kConfigurationDescriptor, 0, 0, static_cast<uint8_t>(BulkInterface() + 1), 1, 0, 0x80, 50};
    if (leadingInterface) {
        AppendInterface(configuration, 0, 1);
        AppendEndpoint(configuration, 0x8F, kInterrupt, 8);
    }
    AppendInterface(configuration, BulkInterface(), 2);
    AppendEndpoint(configuration, outEndpoint, kBulk, packetSize);
    AppendEndpoint(configuration, inEndpoint, kBulk, packetSize);
    // Example: without the leading interface the configuration is 9 + 9 + 7 + 7 = 32 bytes; with
    // it, 9 + 9 + 7 + 9 + 7 + 7 = 48.
    configuration[2] = static_cast<uint8_t>(configuration.size() & 0xFF);
    configuration[3] = static_cast<uint8_t>(configuration.size() >> 8);

    std::vector<uint8_t> bytes = {18, kDeviceDescriptor};
    // bcdUSB is 1.1 for the full-speed packet size of 64 and 2.0 for any other.
    Append16(bytes, packetSize == 64 ? 0x0110 : 0x0200);
    bytes.insert(bytes.end(), {0, 0, 0, 64});
    Append16(bytes, vendor);
    Append16(bytes, product);
    Append16(bytes, release);
    bytes.insert(bytes.end(), {0, 0, 0, 1});
    bytes.insert(bytes.end(), configuration.begin(), configuration.end());
    return bytes;
}

} // namespace qvstation
