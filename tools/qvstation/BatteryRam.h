#pragma once

#include "EmulatedChip.h"

// Battery-backed RAM: every write stores its byte, every read returns it. It
// has no identification and no erase; "erasing" is filling it with a value.
namespace qvstation {

class BatteryRam : public EmulatedChip {
public:
    using EmulatedChip::EmulatedChip;
    uint8_t BusRead(uint32_t address) override { return ArrayByte(address); }
    void BusReadRange(uint32_t address, uint8_t* out, uint32_t count) override { ArrayBytes(address, out, count); }
    void BusWrite(uint32_t address, uint8_t data) override { StoreByte(address, data); }
    // The battery keeps the contents.
    void PowerCycle() override {}
};

} // namespace qvstation
