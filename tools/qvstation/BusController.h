#pragma once

#include "BusRecorder.h"
#include "Cartridge.h"
#include "ChipObserver.h"
#include "FaultInjector.h"

#include "podlink/protocol/SequenceRecord.h"
#include "podlink/protocol/StationProtocol.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The station's side of the cartridge bus: the sequence slots the host loads
// and the way the station runs them to read, program, erase and identify a
// chip. The station knows nothing about chips beyond what the sequences say.
//
// How the slots are used (a strobe address with bit 31 set is relative to
// the working address, see StationProtocol.h):
// - Reset: the active chip select becomes the one the read-array sequence
//   (slot 1) was loaded for, and that sequence runs.
// - Read and range check: slot 1 runs once, then the bytes are read.
// - Program, byte by byte (slot 0): for each byte, slot 0 runs relative to
//   the byte's address, then the byte is written to its address.
// - Program, multi-byte (when slot 5 is loaded): the block is cut into
//   sessions at multiples of the window in slot 13 (address of its first
//   strobe; 0 or no slot 13 means the whole block is one session). Each
//   session: slot 5 runs relative to its first address; with a status
//   sequence (slot 10) the station waits until bit 7 of a read there is set;
//   slot 12's strobes are written with their data plus the byte count less
//   one; each byte is written after slot 7; slot 6 ends the session.
// - Completion: with a status sequence loaded (slot 10 for programming, 11
//   for erasing), it runs and a read at the working address must show bit 7
//   (ready) and none of the error bits 0x3A. Without one, the station polls
//   the data: a read at the address must give the byte written (0xFF after
//   an erase). A status-checked program is confirmed after each byte in byte
//   mode and after each session in multi-byte mode; data polling confirms
//   every byte.
// - Verify: when slot 0's verify flag is set, the block is read back after
//   programming and must match.
// - Erase: slot 3 runs relative to the sector address, slot 2 relative to 0.
// - Identify: slot 4 runs on its own chip select, two bytes are read, and
//   slot 1 runs when it was loaded for the same chip select.
// After a program or erase slot 1 runs, so the chip reads its array again.
//
// Every bus cycle to a chip select crosses its lines, which may be faulty
// (LineFaults); the chips tell the controller what they programmed and
// erased, for the bus record and the erase faults.
namespace qvstation {

class BusController : public ChipObserver {
public:
    BusController(FaultInjector& faults, BusRecorder& recorder) : m_faults(faults), m_recorder(recorder) {}

    // The chips on the bus; nullptr when the slot is empty (reads float high).
    void SetCartridge(Cartridge* cartridge);
    // A low supply voltage: the chips latch no commands.
    void SetSupplyLow(bool low) { m_supplyLow = low; }

    int32_t LoadSequence(uint8_t slot, uint16_t chipSelect, const CMD_ADDR_SEQUENCE_INFO& sequence);
    void ClearSequences();
    int32_t Reset(uint16_t& activeChipSelect);
    int32_t ExecGetId(uint32_t address1, uint32_t address2, uint8_t& byte1, uint8_t& byte2);
    int32_t Read(uint32_t address, uint32_t length, std::vector<uint8_t>& data);
    int32_t Write(uint32_t address, std::span<const uint8_t> data);
    int32_t RangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t seed, uint16_t& result);
    int32_t EraseChip();
    int32_t EraseSector(uint32_t address);

    // The time the chips spent on the operations since the last call.
    std::chrono::microseconds TakeBusyTime();
    std::optional<uint16_t> ActiveChipSelect() const { return m_active; }

    void OnProgram(uint16_t chipSelect, uint32_t offset, uint8_t value) override;
    void OnErase(EmulatedChip& chip, uint16_t chipSelect, uint32_t offset, uint32_t length, bool wholeChip) override;

private:
    struct Slot {
        bool loaded = false;
        uint16_t chipSelect = 0;
        CMD_ADDR_SEQUENCE_INFO sequence{};
    };

    // A chip select as seen through the bus and its lines; reads float high
    // without a chip.
    struct BusTarget {
        EmulatedChip* chip = nullptr;
        bool supplyLow = false;
        const LineFaults* lines = nullptr; // nullptr: sound lines
        uint16_t chipSelect = 0;
        uint8_t Read(uint32_t address) const;
        // count bytes from address on, as count calls of Read would give them.
        void ReadRange(uint32_t address, uint8_t* out, uint32_t count) const;
        void Write(uint32_t address, uint8_t data) const;
    };

    bool Loaded(uint8_t slot) const { return m_slots[slot].loaded; }
    bool HasStrobes(uint8_t slot) const { return Loaded(slot) && m_slots[slot].sequence.strobeCount > 0; }
    BusTarget TargetFor(uint16_t chipSelect) const;
    int32_t ActiveTarget(BusTarget& target) const;
    void RunSequence(const BusTarget& target, uint8_t slot, uint32_t workingAddress);
    bool AwaitCompletion(const BusTarget& target, uint8_t statusSlot, uint32_t address, uint8_t expected);
    bool AwaitReady(const BusTarget& target, uint32_t address);
    int32_t WriteByteByByte(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                            std::vector<uint8_t>& lost);
    int32_t WriteSessions(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                          std::vector<uint8_t>& lost);
    int32_t WriteSession(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                         std::span<uint8_t> lost);
    int32_t VerifyWrite(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                        const std::vector<uint8_t>& lost);
    int32_t Erase(uint8_t slot, uint32_t address);
    void CollectBusyTime(const BusTarget& target);

    FaultInjector& m_faults;
    BusRecorder& m_recorder;
    Cartridge* m_cartridge = nullptr;
    bool m_supplyLow = false;
    std::array<Slot, podlink::kSlotCount> m_slots{};
    std::optional<uint16_t> m_active;
    std::chrono::microseconds m_busy{0};
};

} // namespace qvstation
