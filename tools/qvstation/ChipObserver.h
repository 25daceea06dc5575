#pragma once

#include <cstdint>

// Told about the work a chip does on its array, so that the station can
// record it and apply the faults that belong to the chip (an erase that
// leaves bytes programmed).
namespace qvstation {

class EmulatedChip;

class ChipObserver {
public:
    virtual ~ChipObserver() = default;
    // A byte was programmed (flash) or stored (RAM) at the chip offset.
    virtual void OnProgram(uint16_t chipSelect, uint32_t offset, uint8_t value) = 0;
    // The chip erased [offset, offset + length); the observer may leave
    // bytes of it programmed.
    virtual void OnErase(EmulatedChip& chip, uint16_t chipSelect, uint32_t offset, uint32_t length, bool wholeChip) = 0;
};

} // namespace qvstation
