#pragma once

#include "EmulatedChip.h"

// AMD-style flash (also the SST parts, which differ only in the unlock
// addresses they decode). Commands are written after two unlock cycles:
//   AA to unlock1, 55 to unlock2, then
//     90 to unlock1: autoselect (reads give the identification)
//     A0 to unlock1, then address/data: program one byte (bits 1 to 0 only)
//     80 to unlock1, AA to unlock1, 55 to unlock2, then
//        10 to unlock1: chip erase, or 30 to a sector address: sector erase
//     20 to unlock1: unlock bypass, where A0 then address/data programs a
//        byte, and 90 then 00 leaves the bypass (models that have it)
//   F0 to any address returns to reading the array.
// Any other write ends the command in progress and is ignored.
namespace qvstation {

class AmdFlashChip : public EmulatedChip {
public:
    using EmulatedChip::EmulatedChip;
    uint8_t BusRead(uint32_t address) override;
    void BusReadRange(uint32_t address, uint8_t* out, uint32_t count) override;
    void BusWrite(uint32_t address, uint8_t data) override;
    void PowerCycle() override;

private:
    enum class State {
        Idle, // waiting for a command; reads per m_autoselect
        Unlocked1,
        Unlocked2,
        ProgramSetup,
        EraseSetup,
        EraseUnlocked1,
        EraseUnlocked2,
        Bypass,
        BypassProgramSetup,
        BypassResetSetup,
    };

    bool IsUnlockFirst(uint32_t address) const;
    bool IsUnlockSecond(uint32_t address) const;
    void HandleUnlockedCommand(uint32_t address, uint8_t data);
    void HandleBypassWrite(uint32_t address, uint8_t data);

    State m_state = State::Idle;
    bool m_autoselect = false;
};

} // namespace qvstation
