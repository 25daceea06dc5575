/*
 * Emulates the command state machine: m_pending says what the next bus write means, and m_readMode
 * says what a read returns. A write with nothing pending is a command. Program and erase take one
 * more write, and a buffered program takes count, data and confirm writes; on success all three
 * end in status read mode. Fail ORs error bits into the status and drops any half-done sequence.
 * PowerCycle returns everything, error bits included, to ready array mode.
 */
#include "IntelFlashChip.h"

namespace qvstation {

uint8_t IntelFlashChip::BusRead(uint32_t address) {
    switch (m_readMode) {
    case ReadMode::Array:
        return ArrayByte(address);
    case ReadMode::Identifier:
        // Only the low eight address bits pick the identifier byte, so 0x100 reads the
        // manufacturer just as 0 does; other offsets read 0.
        switch (address & 0xFF) {
        case 0:
            return Model().manufacturerId;
        case 2:
            return Model().deviceId;
        default:
            return 0x00;
        }
    case ReadMode::Status:
        return m_status;
    }
    return 0xFF;
}

void IntelFlashChip::BusReadRange(uint32_t address, uint8_t* out, uint32_t count) {
    // Only array mode is copied in bulk; status and identifier reads go byte by byte through
    // BusRead.
    if (m_readMode == ReadMode::Array) {
        ArrayBytes(address, out, count);
    } else {
        EmulatedChip::BusReadRange(address, out, count);
    }
}

void IntelFlashChip::PowerCycle() {
    m_readMode = ReadMode::Array;
    m_pending = Pending::None;
    m_status = kReady;
    m_buffer.clear();
}

void IntelFlashChip::Fail(uint8_t errorBits) {
    m_status |= errorBits;
    m_readMode = ReadMode::Status;
    m_pending = Pending::None;
    m_buffer.clear();
}

void IntelFlashChip::BusWrite(uint32_t address, uint8_t data) {
    switch (m_pending) {
    case Pending::None:
        HandleCommand(address, data);
        return;
    case Pending::Program:
        ProgramByte(address, data);
        m_pending = Pending::None;
        m_readMode = ReadMode::Status;
        return;
    case Pending::Erase:
        // Any confirm other than D0 sets both error bits, the sequence error, and leaves the block
        // untouched.
        if (data != 0xD0) {
            Fail(kSequenceError);
            return;
        }
        EraseSectorAt(address);
        m_pending = Pending::None;
        m_readMode = ReadMode::Status;
        return;
    case Pending::BufferCount:
        // The byte is the count less one. With a 32-byte buffer, 0x1F asks for 32 bytes and
        // passes, while 0x20 asks for 33 and fails.
        if (static_cast<uint32_t>(data) + 1 > Model().writeBufferSize) {
            Fail(kSequenceError);
            return;
        }
        m_bufferRemaining = static_cast<uint32_t>(data) + 1;
        m_bufferValid = true;
        m_buffer.clear();
        m_pending = Pending::BufferData;
        return;
    case Pending::BufferData:
        HandleBufferData(address, data);
        return;
    case Pending::BufferConfirm:
        FinishBuffer(data);
        return;
    }
}

void IntelFlashChip::HandleCommand(uint32_t address, uint8_t data) {
    switch (data) {
    case 0xFF:
        m_readMode = ReadMode::Array;
        break;
    case 0x90:
        m_readMode = ReadMode::Identifier;
        break;
    case 0x70:
        m_readMode = ReadMode::Status;
        break;
    case 0x50:
        m_status = kReady;
        break;
    case 0x40:
    case 0x10:
        m_pending = Pending::Program;
        break;
    case 0x20:
        m_pending = Pending::Erase;
        break;
    case 0xE8:
        // The extended status read now says whether the buffer is free; it
        // always is, since programming finishes before the next command.
        m_pending = Pending::BufferCount;
        m_readMode = ReadMode::Status;
        break;
    default:
        break;
    }
}

void IntelFlashChip::HandleBufferData(uint32_t address, uint8_t data) {
    const uint32_t window = Model().writeBufferSize;
    // With a 32-byte window, a first byte at 0x40 and a later one at 0x60 fall in windows 2 and 3,
    // so the buffer is marked bad. It still collects the full count, and only the confirm fails.
    if (!m_buffer.empty() && Wrap(address) / window != Wrap(m_buffer.front().first) / window) {
        m_bufferValid = false;
    }
    m_buffer.emplace_back(address, data);
    if (--m_bufferRemaining == 0) {
        m_pending = Pending::BufferConfirm;
    }
}

void IntelFlashChip::FinishBuffer(uint8_t data) {
    // A wrong confirm, or a buffer that left its window, sets only the program error bit and
    // programs nothing.
    if (data != 0xD0 || !m_bufferValid) {
        Fail(kProgramError);
        return;
    }
    for (const auto& [address, value] : m_buffer) {
        ProgramByte(address, value);
    }
    m_buffer.clear();
    m_pending = Pending::None;
    m_readMode = ReadMode::Status;
}

} // namespace qvstation
