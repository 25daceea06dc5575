#pragma once

#include "ChipMemory.h"
#include "ChipModel.h"
#include "ChipObserver.h"

#include <chrono>
#include <cstdint>
#include <memory>

// One chip on a chip select, seen from the station's bus: byte reads and
// byte writes. What a write means is up to the chip's command set; a write
// the command set does not expect is ignored, as on the real part.
namespace qvstation {

class EmulatedChip {
public:
    EmulatedChip(const ChipModel& model, ChipMemory memory);
    virtual ~EmulatedChip() = default;
    EmulatedChip(const EmulatedChip&) = delete;
    EmulatedChip& operator=(const EmulatedChip&) = delete;

    virtual uint8_t BusRead(uint32_t address) = 0;
    // count bytes from address on, as as many BusRead calls would give them;
    // a chip in its read mode hands its array over in one piece.
    virtual void BusReadRange(uint32_t address, uint8_t* out, uint32_t count);
    virtual void BusWrite(uint32_t address, uint8_t data) = 0;
    // The chip lost power: its command state starts again in read mode.
    virtual void PowerCycle() = 0;

    // Who is told about programs and erases, and the chip select the chip
    // sits on; nullptr tells nobody.
    void Attach(ChipObserver* observer, uint16_t chipSelect);

    // The time the operations started since the last call take on the real
    // part; the station waits that long in realistic timing.
    std::chrono::microseconds TakeBusyTime();

    const ChipModel& Model() const { return m_model; }
    uint32_t Size() const { return m_memory.Size(); }
    // The stored contents, bypassing the command set (tests, fault checks).
    uint8_t StoredByte(uint32_t address) const { return m_memory.Get(Wrap(address)); }
    // Changes the stored contents the same way (faults).
    void SetStoredByte(uint32_t address, uint8_t value) { m_memory.Set(Wrap(address), value); }

protected:
    // Chips decode only the address lines they have: higher lines are ignored.
    uint32_t Wrap(uint32_t address) const { return address & (m_memory.Size() - 1); }
    // Flash programming only clears bits.
    void ProgramByte(uint32_t address, uint8_t data);
    // A RAM write: the byte is stored as it is.
    void StoreByte(uint32_t address, uint8_t data);
    uint8_t ArrayByte(uint32_t address) const { return m_memory.Get(Wrap(address)); }
    void ArrayBytes(uint32_t address, uint8_t* out, uint32_t count) const;
    void EraseSectorAt(uint32_t address);
    void EraseWholeChip();

private:
    void Erase(uint32_t start, uint32_t length, bool wholeChip);

    const ChipModel& m_model;
    ChipMemory m_memory;
    std::chrono::microseconds m_busy{0};
    ChipObserver* m_observer = nullptr;
    uint16_t m_chipSelect = 0;
};

// The chip of the model's command set over the given memory.
std::unique_ptr<EmulatedChip> MakeChip(const ChipModel& model, ChipMemory memory);

} // namespace qvstation
