/*
 * Keeps, around flash identification, the bytes at every strobe address, decides afterwards
 * whether the chip stored the strobes as RAM would, and writes the original bytes back. Expect
 * gathers the addresses into a set, and Snapshot reads them with plain access. NoteRun keeps the
 * last byte sent to each address, and CheckForMemory compares those bytes with fresh reads.
 * Restore then rewrites each snapshot byte that now differs. Every key is a strobe address with
 * the relative flag cleared.
 */
#include "engine/station/IdentificationGuard.h"

#include "engine/core/EngineLog.h"

#include "podlink/LinkerDLLBase.h"
#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <cstring>

namespace {

// The bus address a strobe writes when a sequence runs for identification
// (working address 0).
uint32_t StrobeAddress(const CMD_ADDR_SEQUENCE_INFO& sequence, uint32_t index) {
    return sequence.addresses[index] & ~podlink::kRelativeAddress;
}

uint32_t StrobeCount(const CMD_ADDR_SEQUENCE_INFO& sequence) {
    // Clamped so that a larger strobeCount never indexes past the record's strobe arrays.
    return sequence.strobeCount < podlink::kMaxStrobes ? sequence.strobeCount : podlink::kMaxStrobes;
}

// A sequence without strobes: reads and writes touch only the addressed byte.
CMD_ADDR_SEQUENCE_INFO EmptySequence() {
    CMD_ADDR_SEQUENCE_INFO sequence;
    std::memset(&sequence, 0, sizeof(sequence));
    return sequence;
}

} // namespace

IdentificationGuard::IdentificationGuard(LinkerDLLBase& device, uint16_t chipSelect)
    : m_device(device), m_chipSelect(chipSelect) {}

void IdentificationGuard::Expect(const CMD_ADDR_SEQUENCE_INFO& sequence) {
    for (uint32_t index = 0; index < StrobeCount(sequence); ++index) {
        m_expected.insert(StrobeAddress(sequence, index));
    }
}

void IdentificationGuard::NoteRun(const CMD_ADDR_SEQUENCE_INFO& sequence) {
    for (uint32_t index = 0; index < StrobeCount(sequence); ++index) {
        // A later run to the same address replaces the earlier byte, so only the last byte written
        // there is checked.
        m_lastWritten[StrobeAddress(sequence, index)] = sequence.data[index];
    }
}

// Loads empty read (and program) sequences for the chip select and activates
// them, so that reads and writes reach the chip as single plain bus cycles.
int32_t IdentificationGuard::ActivatePlainAccess(bool withProgramSequence) {
    const CMD_ADDR_SEQUENCE_INFO empty = EmptySequence();
    int32_t status = m_device.LinkClearSequences();
    if (status == Status::Success) {
        status = m_device.LinkSendCommandSeq(podlink::kSlotReadArray, &empty, m_chipSelect);
    }
    if (status == Status::Success && withProgramSequence) {
        status = m_device.LinkSendCommandSeq(podlink::kSlotProgramByte, &empty, m_chipSelect);
    }
    // LinkReset is called only when every sequence loaded; otherwise the first failure is
    // returned.
    return status == Status::Success ? m_device.LinkReset() : status;
}

int32_t IdentificationGuard::ReadByte(uint32_t address, uint8_t& value) {
    return m_device.LinkRead(address, 1, &value);
}

int32_t IdentificationGuard::Snapshot() {
    if (m_expected.empty()) {
        return Status::Success;
    }
    int32_t status = ActivatePlainAccess(false);
    // Reading stops at the first failure.
    for (auto address = m_expected.begin(); status == Status::Success && address != m_expected.end(); ++address) {
        status = ReadByte(*address, m_snapshot[*address]);
    }
    if (status != Status::Success) {
        EngineLog::Message("Unable to read the chip before flash discovery (status %d)", status);
    }
    return status;
}

int32_t IdentificationGuard::CheckForMemory(bool& memory) {
    memory = false;
    if (m_lastWritten.empty()) {
        return Status::Success;
    }
    // The identification may have left a flash chip in a command mode; plain
    // reads then show its identification, never the bytes written.
    int32_t status = ActivatePlainAccess(false);
    bool keptEveryWrite = true;
    bool changed = false;
    for (const auto& [address, written] : m_lastWritten) {
        uint8_t value = 0;
        if (status == Status::Success) {
            status = ReadByte(address, value);
        }
        keptEveryWrite = keptEveryWrite && value == written;
        const auto before = m_snapshot.find(address);
        changed = changed || before == m_snapshot.end() || before->second != value;
    }
    // Memory needs every noted address to read back its last written byte, and at least one of
    // them to differ from its snapshot or to have none. Example: snapshot 0x12, last write 0xAA,
    // read 0xAA gives memory; read 0x12 does not.
    memory = status == Status::Success && keptEveryWrite && changed;
    return status;
}

int32_t IdentificationGuard::Restore() {
    int32_t status = ActivatePlainAccess(true);
    int restored = 0;
    // Every snapshot address is checked, not only the written ones. After a failure no more bytes
    // are read or written. restored counts each byte a write was attempted for.
    for (const auto& [address, original] : m_snapshot) {
        uint8_t value = 0;
        if (status == Status::Success) {
            status = ReadByte(address, value);
        }
        if (status != Status::Success || value == original) {
            continue;
        }
        status = m_device.LinkWrite(address, 1, &original);
        if (status == Status::Success) {
            status = ReadByte(address, value);
        }
        if (status == Status::Success && value != original) {
            status = Status::CartridgeProgramFailed;
        }
        ++restored;
    }
    if (status == Status::Success) {
        EngineLog::Message("Chip select %d holds memory: restored %d bytes the identification overwrote", m_chipSelect,
                           restored);
    } else {
        EngineLog::Message("ERROR: unable to restore the memory the identification overwrote (status %d)", status);
    }
    return status;
}
