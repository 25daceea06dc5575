/*
 * Emulates the command state machine of an AMD-style flash chip on the bus. BusWrite moves m_state
 * through the unlock cycles and hands the command byte to HandleUnlockedCommand, which picks
 * autoselect, program, erase or bypass; HandleBypassWrite runs the shorter bypass commands.
 * m_autoselect decides whether reads give identification bytes or the array, and in Bypass reads
 * always give the array. Programming and erasing go through the base class's ProgramByte,
 * EraseWholeChip and EraseSectorAt, and PowerCycle returns to Idle with autoselect off.
 */
#include "AmdFlashChip.h"

namespace qvstation {

bool AmdFlashChip::IsUnlockFirst(uint32_t address) const {
    // Only the address bits in the model's unlock mask are compared, so every address whose masked
    // bits equal the unlock address decodes as it.
    return (address & Model().unlockMask) == Model().unlockFirst;
}

bool AmdFlashChip::IsUnlockSecond(uint32_t address) const {
    return (address & Model().unlockMask) == Model().unlockSecond;
}

uint8_t AmdFlashChip::BusRead(uint32_t address) {
    if (!m_autoselect || m_state == State::Bypass) {
        return ArrayByte(address);
    }
    // A1 and A0 select manufacturer, device and the sector protection flag.
    switch (address & 0x3) {
    case 0:
        return Model().manufacturerId;
    case 1:
        return Model().deviceId;
    // Addresses ending in 2 or 3 read 0.
    default:
        return 0x00;
    }
}

void AmdFlashChip::BusReadRange(uint32_t address, uint8_t* out, uint32_t count) {
    // Array reads go straight to ArrayBytes as one block; in autoselect the base class's range
    // read is used.
    if (!m_autoselect || m_state == State::Bypass) {
        ArrayBytes(address, out, count);
    } else {
        EmulatedChip::BusReadRange(address, out, count);
    }
}

void AmdFlashChip::PowerCycle() {
    m_state = State::Idle;
    m_autoselect = false;
}

void AmdFlashChip::BusWrite(uint32_t address, uint8_t data) {
    // Bypass states are handled first, so neither F0 nor the unlock cycles mean anything there;
    // only 90 followed by 00 leaves the bypass.
    if (m_state == State::Bypass || m_state == State::BypassProgramSetup || m_state == State::BypassResetSetup) {
        HandleBypassWrite(address, data);
        return;
    }
    // F0 resets from any state except while a program byte is awaited, where F0 is the data to
    // program.
    if (data == 0xF0 && m_state != State::ProgramSetup) {
        m_state = State::Idle;
        m_autoselect = false;
        return;
    }
    switch (m_state) {
    case State::Idle:
        // A command needs AA at an unlock-first address and then 55 at an unlock-second one; any
        // other write drops back to Idle.
        m_state = (data == 0xAA && IsUnlockFirst(address)) ? State::Unlocked1 : State::Idle;
        break;
    case State::Unlocked1:
        m_state = (data == 0x55 && IsUnlockSecond(address)) ? State::Unlocked2 : State::Idle;
        break;
    case State::Unlocked2:
        HandleUnlockedCommand(address, data);
        break;
    case State::ProgramSetup:
        // The write after A0 is the byte itself, at any address; afterwards the chip reads its
        // array again.
        ProgramByte(address, data);
        m_state = State::Idle;
        m_autoselect = false;
        break;
    case State::EraseSetup:
        m_state = (data == 0xAA && IsUnlockFirst(address)) ? State::EraseUnlocked1 : State::Idle;
        break;
    case State::EraseUnlocked1:
        m_state = (data == 0x55 && IsUnlockSecond(address)) ? State::EraseUnlocked2 : State::Idle;
        break;
    case State::EraseUnlocked2:
        // Chip erase needs the 10 at the unlock-first address and a model that has it; sector
        // erase takes 30 at any address. Any other byte ends the sequence with nothing erased.
        if (data == 0x10 && IsUnlockFirst(address) && Model().hasChipErase) {
            EraseWholeChip();
        } else if (data == 0x30) {
            EraseSectorAt(address);
        }
        m_state = State::Idle;
        m_autoselect = false;
        break;
    default:
        m_state = State::Idle;
        break;
    }
}

void AmdFlashChip::HandleUnlockedCommand(uint32_t address, uint8_t data) {
    // The state falls back to Idle first, so a command at the wrong address or an unknown byte
    // just ends the sequence; after 90 the state stays Idle with autoselect on.
    m_state = State::Idle;
    if (!IsUnlockFirst(address)) {
        return;
    }
    switch (data) {
    case 0x90:
        m_autoselect = true;
        break;
    case 0xA0:
        m_state = State::ProgramSetup;
        break;
    case 0x80:
        m_state = State::EraseSetup;
        break;
    case 0x20:
        // On a model without unlock bypass, 20 is ignored and the chip stays Idle.
        if (Model().hasUnlockBypass) {
            m_state = State::Bypass;
            m_autoselect = false;
        }
        break;
    default:
        break;
    }
}

void AmdFlashChip::HandleBypassWrite(uint32_t address, uint8_t data) {
    switch (m_state) {
    case State::Bypass:
        // Other bytes written in Bypass are ignored and keep the bypass.
        if (data == 0xA0) {
            m_state = State::BypassProgramSetup;
        } else if (data == 0x90) {
            m_state = State::BypassResetSetup;
        }
        break;
    case State::BypassProgramSetup:
        ProgramByte(address, data);
        m_state = State::Bypass;
        break;
    case State::BypassResetSetup:
        // Any byte other than 00 after 90 returns to Bypass; autoselect was cleared on entering
        // the bypass, so Idle reads the array.
        m_state = data == 0x00 ? State::Idle : State::Bypass;
        break;
    default:
        break;
    }
}

} // namespace qvstation
