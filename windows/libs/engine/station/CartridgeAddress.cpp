#include "engine/station/CartridgeAddress.h"

namespace {

struct Window {
    int32_t chipSelect;
    uint32_t base;
};

constexpr Window kWindows[] = {{0, 0x0000000}, {1, 0x0400000}, {2, 0x0800000}, {5, 0x1400000}};

} // namespace

CartridgeAddress CartridgeAddress::Map(uint32_t address) {
    for (const Window& window : kWindows) {
        if (address >= window.base && address - window.base < kWindowSize) {
            return CartridgeAddress{window.chipSelect, address - window.base};
        }
    }
    return CartridgeAddress{};
}

uint32_t CartridgeAddress::WindowBase(int32_t chipSelect) {
    for (const Window& window : kWindows) {
        if (window.chipSelect == chipSelect) {
            return window.base;
        }
    }
    return kNoOffset;
}

// The windows are whole 4 MiB steps, so the span lies in the map when every
// window it touches does; past the last window the walk ends at once.
bool CartridgeAddress::SpanInMap(uint32_t address, uint64_t length) {
    const uint64_t end = static_cast<uint64_t>(address) + length;
    for (uint64_t at = address; at < end; at = (at / kWindowSize + 1) * kWindowSize) {
        if (at > UINT32_MAX || !Map(static_cast<uint32_t>(at)).InMap()) {
            return false;
        }
    }
    return true;
}
