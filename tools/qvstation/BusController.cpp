/*
 * Runs the host-loaded command sequences against the emulated chips of a cartridge to read,
 * range-check, program, erase and identify. Each operation turns a chip select into a BusTarget
 * that applies the supply state and faulty lines, runs slot sequences with strobes resolved
 * against a working address, then reads or writes data and waits for completion by status or by
 * data polling. The FaultInjector can lose writes, corrupt reads, leave erased bytes programmed
 * and alter range-check answers, and operations are logged to the BusRecorder. Chips' busy time
 * gathers in m_busy until TakeBusyTime takes it. Read, Write, RangeCheck and the erases need an
 * active chip select, which only Reset sets.
 */
#include "BusController.h"

#include "podlink/LinkerTypes.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace qvstation {

using namespace podlink;

namespace {

// Status register bits a ready chip must not show: erase, program, supply
// and lock errors.
constexpr uint8_t kReadyBit = 0x80;
constexpr uint8_t kStatusErrorBits = 0x3A;

// With the relative flag set, the rest of the strobe is an offset from the working address:
// kRelativeAddress | 0x555 at working address 0x10000 writes to 0x10555. Without the flag the
// strobe address is used as written.
uint32_t ResolveStrobe(uint32_t strobeAddress, uint32_t workingAddress) {
    return (strobeAddress & kRelativeAddress) ? workingAddress + (strobeAddress & ~kRelativeAddress) : strobeAddress;
}

} // namespace

uint8_t BusController::BusTarget::Read(uint32_t address) const {
    if (chip == nullptr) {
        return 0xFF;
    }
    // Faulty lines alter the address on its way to the chip and the data on its way back.
    if (lines == nullptr) {
        return chip->BusRead(address);
    }
    return lines->Data(chip->BusRead(lines->Address(address)));
}

void BusController::BusTarget::ReadRange(uint32_t address, uint8_t* out, uint32_t count) const {
    // Only a chip on sound lines takes the bulk path; otherwise every byte goes through Read, so
    // faulty lines and an empty slot apply to each byte.
    if (chip != nullptr && lines == nullptr) {
        chip->BusReadRange(address, out, count);
        return;
    }
    for (uint32_t index = 0; index < count; ++index) {
        out[index] = Read(address + index);
    }
}

void BusController::BusTarget::Write(uint32_t address, uint8_t data) const {
    // A write to an empty slot or under low supply never reaches the chip, so its command state
    // does not change.
    if (chip == nullptr || supplyLow) {
        return;
    }
    if (lines == nullptr) {
        chip->BusWrite(address, data);
    } else {
        chip->BusWrite(lines->Address(address), lines->Data(data));
    }
}

BusController::BusTarget BusController::TargetFor(uint16_t chipSelect) const {
    // Built afresh for each operation, so the cartridge, supply and line faults current at the
    // call apply.
    EmulatedChip* chip = m_cartridge != nullptr ? m_cartridge->ChipAt(chipSelect) : nullptr;
    return BusTarget{chip, m_supplyLow, m_faults.FaultyLines(chipSelect), chipSelect};
}

void BusController::SetCartridge(Cartridge* cartridge) {
    m_cartridge = cartridge;
    if (cartridge != nullptr) {
        cartridge->Attach(this);
    }
}

void BusController::OnProgram(uint16_t chipSelect, uint32_t offset, uint8_t value) {
    m_recorder.Program(chipSelect, offset, value);
}

// Called by a chip after it erased; the leftovers are set back to 0x00 after the erase is
// recorded, so every later read sees them.
void BusController::OnErase(EmulatedChip& chip, uint16_t chipSelect, uint32_t offset, uint32_t length, bool wholeChip) {
    m_recorder.Erase(chipSelect, offset, length, wholeChip);
    // Cells that did not erase keep their charge: the bytes read as
    // programmed, all bits 0.
    for (const uint32_t place : m_faults.EraseLeftovers(chipSelect, offset, length)) {
        chip.SetStoredByte(place, 0x00);
    }
}

int32_t BusController::ActiveTarget(BusTarget& target) const {
    // Without a Reset there is no active chip select, and each operation that needs one fails with
    // kStatusNoSequence.
    if (!m_active) {
        return kStatusNoSequence;
    }
    target = TargetFor(*m_active);
    return kStatusSuccess;
}

void BusController::CollectBusyTime(const BusTarget& target) {
    if (target.chip != nullptr) {
        m_busy += target.chip->TakeBusyTime();
    }
}

std::chrono::microseconds BusController::TakeBusyTime() {
    const auto busy = m_busy;
    m_busy = std::chrono::microseconds(0);
    return busy;
}

int32_t BusController::LoadSequence(uint8_t slot, uint16_t chipSelect, const CMD_ADDR_SEQUENCE_INFO& sequence) {
    // The slot index and strobe count are checked before copying, since RunSequence walks
    // addresses and data up to strobeCount.
    if (slot >= kSlotCount || sequence.strobeCount > kMaxStrobes) {
        return kStatusBadRequest;
    }
    // Loading a slot again replaces it, its chip select included.
    m_slots[slot] = Slot{true, chipSelect, sequence};
    return kStatusSuccess;
}

void BusController::ClearSequences() {
    m_slots.fill(Slot{});
    // The active chip select is cleared too, so Reset is needed again after new sequences are
    // loaded.
    m_active.reset();
}

void BusController::RunSequence(const BusTarget& target, uint8_t slot, uint32_t workingAddress) {
    // An unloaded slot runs nothing; callers that need the slot check Loaded or HasStrobes
    // themselves.
    if (!Loaded(slot)) {
        return;
    }
    const CMD_ADDR_SEQUENCE_INFO& sequence = m_slots[slot].sequence;
    for (uint32_t index = 0; index < sequence.strobeCount; ++index) {
        target.Write(ResolveStrobe(sequence.addresses[index], workingAddress), sequence.data[index]);
    }
}

int32_t BusController::Reset(uint16_t& activeChipSelect) {
    if (!Loaded(kSlotReadArray)) {
        return kStatusNoSequence;
    }
    // The active chip select comes from the read-array slot, not from the caller, and is passed
    // back through activeChipSelect.
    m_active = m_slots[kSlotReadArray].chipSelect;
    RunSequence(TargetFor(*m_active), kSlotReadArray, 0);
    activeChipSelect = *m_active;
    return kStatusSuccess;
}

int32_t BusController::ExecGetId(uint32_t address1, uint32_t address2, uint8_t& byte1, uint8_t& byte2) {
    if (!Loaded(kSlotGetId)) {
        return kStatusNoSequence;
    }
    // Identification uses slot 4's own chip select and leaves the active one unchanged.
    const uint16_t chipSelect = m_slots[kSlotGetId].chipSelect;
    const BusTarget target = TargetFor(chipSelect);
    RunSequence(target, kSlotGetId, 0);
    byte1 = target.Read(address1);
    byte2 = target.Read(address2);
    // Slot 1 runs afterwards only when it was loaded for the same chip select; otherwise the chip
    // is left in identification mode.
    if (Loaded(kSlotReadArray) && m_slots[kSlotReadArray].chipSelect == chipSelect) {
        RunSequence(target, kSlotReadArray, 0);
    }
    return kStatusSuccess;
}

int32_t BusController::Read(uint32_t address, uint32_t length, std::vector<uint8_t>& data) {
    if (!IsValidTransfer(address, length)) {
        return kStatusBadRequest;
    }
    BusTarget target;
    if (const int32_t status = ActiveTarget(target); status != kStatusSuccess) {
        return status;
    }
    // Slot 1 runs relative to the read address before the bytes are read; CorruptRead changes only
    // the returned bytes, and the record keeps the address and length asked for.
    RunSequence(target, kSlotReadArray, address);
    data.resize(length);
    target.ReadRange(address, data.data(), length);
    m_faults.CorruptRead(data);
    m_recorder.Read(target.chipSelect, address, length);
    return kStatusSuccess;
}

int32_t BusController::RangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t seed, uint16_t& result) {
    // The length limit bounds the loop below; a mode above kRangeCheckByteSum is refused.
    if (length > kMaxRangeCheck || mode > kRangeCheckByteSum) {
        return kStatusBadRequest;
    }
    BusTarget target;
    if (const int32_t status = ActiveTarget(target); status != kStatusSuccess) {
        return status;
    }
    RunSequence(target, kSlotReadArray, address);
    // Only the check asked for is computed, as the station's firmware does.
    uint8_t erased = 0xFF;
    // The erased check ANDs every byte into 0xFF, so it gives 0xFF only when every byte reads
    // 0xFF; CRC16 starts from the seed, the byte sum from 0.
    uint16_t value = mode == kRangeCheckCrc16 ? seed : 0;
    // Bytes are read in 4096-byte chunks, each continuing the running check, so no buffer of the
    // whole range is needed.
    uint8_t chunk[4096];
    for (uint32_t done = 0; done < length;) {
        const uint32_t count = std::min<uint32_t>(sizeof(chunk), length - done);
        target.ReadRange(address + done, chunk, count);
        if (mode == kRangeCheckErased) {
            erased = std::accumulate(chunk, chunk + count, erased, std::bit_and<uint8_t>());
        } else {
            value = mode == kRangeCheckCrc16 ? Crc16(chunk, count, value) : ByteSum16(chunk, count, value);
        }
        done += count;
    }
    // The fault injector may alter the CRC or sum answer; the erased answer is returned as
    // computed.
    result = mode == kRangeCheckErased ? erased : m_faults.RangeCheckAnswer(target.chipSelect, address, length, value);
    m_recorder.RangeCheck(target.chipSelect, address, length, mode, seed, result);
    return kStatusSuccess;
}

bool BusController::AwaitCompletion(const BusTarget& target, uint8_t statusSlot, uint32_t address, uint8_t expected) {
    CollectBusyTime(target);
    // Busy time is collected before the check, so it is counted even when completion fails.
    if (!HasStrobes(statusSlot)) {
        return target.Read(address) == expected;
    }
    RunSequence(target, statusSlot, address);
    const uint8_t status = target.Read(address);
    // A status of 0x80 passes; 0x90 fails on bit 4, and 0x00 fails as not ready.
    return (status & kReadyBit) != 0 && (status & kStatusErrorBits) == 0;
}

bool BusController::AwaitReady(const BusTarget& target, uint32_t address) {
    CollectBusyTime(target);
    // Only the ready bit matters here; error bits are checked when the session ends.
    return (target.Read(address) & kReadyBit) != 0;
}

int32_t BusController::Write(uint32_t address, std::span<const uint8_t> data) {
    if (!IsValidTransfer(address, static_cast<uint32_t>(data.size()))) {
        return kStatusBadRequest;
    }
    BusTarget target;
    if (const int32_t status = ActiveTarget(target); status != kStatusSuccess) {
        return status;
    }
    // One of the two program modes must be loaded; multi-byte mode is taken whenever slot 5 has
    // strobes.
    if (!Loaded(kSlotProgramByte) && !HasStrobes(kSlotMultiByteEntry)) {
        return kStatusNoSequence;
    }
    // One mark per byte for writes the fault injector dropped, so verification skips those bytes.
    std::vector<uint8_t> lost(data.size(), 0);
    int32_t status = HasStrobes(kSlotMultiByteEntry) ? WriteSessions(target, address, data, lost)
                                                     : WriteByteByByte(target, address, data, lost);
    // The read-array slot runs even after a failed program, so the chip reads its array again.
    RunSequence(target, kSlotReadArray, address);
    // Verification follows only a successful program with slot 0 loaded and its verify flag set,
    // in either mode.
    if (status == kStatusSuccess && Loaded(kSlotProgramByte) && m_slots[kSlotProgramByte].sequence.verifyFlag != 0) {
        status = VerifyWrite(target, address, data, lost);
    }
    CollectBusyTime(target);
    return status;
}

int32_t BusController::WriteByteByByte(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                                       std::vector<uint8_t>& lost) {
    for (size_t index = 0; index < data.size(); ++index) {
        const uint32_t byteAddress = address + static_cast<uint32_t>(index);
        // A lost write skips both the sequence and the byte, and the byte is marked so
        // verification ignores it.
        if (m_faults.TakeLostWrite()) {
            lost[index] = 1;
            continue;
        }
        RunSequence(target, kSlotProgramByte, byteAddress);
        target.Write(byteAddress, data[index]);
        // A failed completion ends the block at once; later bytes are not written.
        if (!AwaitCompletion(target, kSlotWriteCompleteStatus, byteAddress, data[index])) {
            return kStatusProgramFailed;
        }
    }
    return kStatusSuccess;
}

int32_t BusController::WriteSessions(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                                     std::vector<uint8_t>& lost) {
    // The window is the address of slot 13's first strobe; 0, no slot 13, or a value above
    // kMaxTransfer fall back to kMaxTransfer.
    uint32_t window = HasStrobes(kSlotMultiByteFlags) ? m_slots[kSlotMultiByteFlags].sequence.addresses[0] : 0;
    if (window == 0 || window > kMaxTransfer) {
        window = kMaxTransfer;
    }
    size_t start = 0;
    while (start < data.size()) {
        const uint32_t sessionAddress = address + static_cast<uint32_t>(start);
        // Sessions end at window boundaries: with a window of 256, address 0x1F0 and 64 bytes, the
        // first session holds 16 bytes up to 0x200 and the second 48.
        const size_t room = window - sessionAddress % window;
        const size_t count = std::min(room, data.size() - start);
        const int32_t status = WriteSession(target, sessionAddress, data.subspan(start, count),
                                            std::span<uint8_t>(lost).subspan(start, count));
        if (status != kStatusSuccess) {
            return status;
        }
        start += count;
    }
    return kStatusSuccess;
}

int32_t BusController::WriteSession(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                                    std::span<uint8_t> lost) {
    // With slot 10 having strobes, readiness is checked before the bytes and completion once after
    // slot 6; without it every byte is data-polled.
    const bool statusChecked = HasStrobes(kSlotWriteCompleteStatus);
    RunSequence(target, kSlotMultiByteEntry, address);
    if (statusChecked && !AwaitReady(target, address)) {
        return kStatusProgramFailed;
    }
    if (Loaded(kSlotMultiByteSize)) {
        const CMD_ADDR_SEQUENCE_INFO& size = m_slots[kSlotMultiByteSize].sequence;
        for (uint32_t index = 0; index < size.strobeCount; ++index) {
            // Each size strobe gets its data plus the byte count less one, kept to 8 bits: 32
            // bytes with data 0 writes 31.
            target.Write(ResolveStrobe(size.addresses[index], address),
                         static_cast<uint8_t>(size.data[index] + data.size() - 1));
        }
    }
    for (size_t index = 0; index < data.size(); ++index) {
        const uint32_t byteAddress = address + static_cast<uint32_t>(index);
        // A lost byte still fills its place in the session (0xFF programs
        // nothing), so the chip's byte count stays right.
        lost[index] = m_faults.TakeLostWrite() ? 1 : 0;
        const uint8_t value = lost[index] ? 0xFF : data[index];
        RunSequence(target, kSlotMultiByteBytePrefix, byteAddress);
        target.Write(byteAddress, value);
        // Lost bytes are not polled, since the 0xFF written for them leaves the old contents.
        if (!statusChecked && !lost[index] && !AwaitCompletion(target, kSlotWriteCompleteStatus, byteAddress, value)) {
            return kStatusProgramFailed;
        }
    }
    RunSequence(target, kSlotMultiByteExit, address);
    // The expected value 0 is not used here: with slot 10 having strobes, AwaitCompletion checks
    // the status bits instead.
    if (statusChecked && !AwaitCompletion(target, kSlotWriteCompleteStatus, address, 0)) {
        return kStatusProgramFailed;
    }
    return kStatusSuccess;
}

int32_t BusController::VerifyWrite(const BusTarget& target, uint32_t address, std::span<const uint8_t> data,
                                   const std::vector<uint8_t>& lost) {
    for (size_t index = 0; index < data.size(); ++index) {
        // Reads go through the bus lines, so faulty lines can make verification fail.
        if (!lost[index] && target.Read(address + static_cast<uint32_t>(index)) != data[index]) {
            return kStatusProgramFailed;
        }
    }
    return kStatusSuccess;
}

int32_t BusController::Erase(uint8_t slot, uint32_t address) {
    BusTarget target;
    if (const int32_t status = ActiveTarget(target); status != kStatusSuccess) {
        return status;
    }
    // An erase slot without strobes counts as not loaded.
    if (!HasStrobes(slot)) {
        return kStatusNoSequence;
    }
    RunSequence(target, slot, address);
    // Completion uses slot 11 or polls for 0xFF at the address; slot 1 then runs whatever the
    // outcome.
    const bool done = AwaitCompletion(target, kSlotEraseCompleteStatus, address, 0xFF);
    RunSequence(target, kSlotReadArray, address);
    CollectBusyTime(target);
    return done ? kStatusSuccess : kStatusEraseFailed;
}

int32_t BusController::EraseChip() {
    // Chip erase runs slot 2 relative to address 0.
    return Erase(kSlotEraseChip, 0);
}

int32_t BusController::EraseSector(uint32_t address) {
    return Erase(kSlotEraseSector, address);
}

} // namespace qvstation
