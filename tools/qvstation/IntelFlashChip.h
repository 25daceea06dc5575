#pragma once

#include "EmulatedChip.h"

#include <vector>

// Intel-style block flash in byte mode. Every command is one write to any
// address within the chip (erase and buffer commands to the block):
//   FF read array, 90 read identifier (byte 0: manufacturer, 2: device),
//   70 read status, 50 clear status,
//   40 or 10 then address/data: program one byte (bits 1 to 0 only),
//   20 then D0 to the block: erase the block,
//   E8 to the block, then the byte count less one, then that many
//      address/data writes within one write-buffer window, then D0:
//      program the buffer.
// There is no chip erase. After a program or erase the chip reads its status
// register: bit 7 ready, bit 5 erase error, bit 4 program error (both set: a
// command sequence error). Error bits stay until 50 clears them.
namespace qvstation {

class IntelFlashChip : public EmulatedChip {
public:
    using EmulatedChip::EmulatedChip;
    uint8_t BusRead(uint32_t address) override;
    void BusReadRange(uint32_t address, uint8_t* out, uint32_t count) override;
    void BusWrite(uint32_t address, uint8_t data) override;
    void PowerCycle() override;

private:
    enum class ReadMode { Array, Identifier, Status };
    enum class Pending { None, Program, Erase, BufferCount, BufferData, BufferConfirm };

    static constexpr uint8_t kReady = 0x80;
    static constexpr uint8_t kEraseError = 0x20;
    static constexpr uint8_t kProgramError = 0x10;
    static constexpr uint8_t kSequenceError = kEraseError | kProgramError;

    void HandleCommand(uint32_t address, uint8_t data);
    void HandleBufferData(uint32_t address, uint8_t data);
    void FinishBuffer(uint8_t data);
    void Fail(uint8_t errorBits);

    ReadMode m_readMode = ReadMode::Array;
    Pending m_pending = Pending::None;
    uint8_t m_status = kReady;
    uint32_t m_bufferRemaining = 0;
    bool m_bufferValid = true;
    std::vector<std::pair<uint32_t, uint8_t>> m_buffer;
};

} // namespace qvstation
