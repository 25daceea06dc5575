#pragma once

#include "engine/core/EngineExport.h"

#include "podlink/LinkerTypes.h"

#include <cstdint>
#include <map>
#include <set>

class LinkerDLLBase;

// Keeps a battery-RAM cartridge intact while discovery identifies its chip.
//
// Identifying a chip means writing command sequences to it; a flash chip
// takes them as commands, but a RAM simply stores every byte, so each
// descriptor tried would overwrite the RAM at its sequence addresses (0x555,
// 0x2AA, 0x5555, 0x2AAA, 0 ...). Before the first sequence runs, the guard
// reads the bytes at every address the sequences will write, with plain reads
// (no sequence runs). Afterwards it reads them again: a chip that now holds
// exactly what the sequences wrote, where it held something else before,
// stores plain bus writes and is memory, whatever its bytes at the
// identification addresses made it look like. The guard then writes the
// original bytes back with plain writes, which such a chip has just shown it
// takes, and reads them back.
//
// A flash chip is never written by the guard: its contents do not change
// under the identification sequences, so nothing differs.
class QV_ENGINE_API IdentificationGuard {
public:
    IdentificationGuard(LinkerDLLBase& device, uint16_t chipSelect);

    // Addresses the sequences may write (before Snapshot).
    void Expect(const CMD_ADDR_SEQUENCE_INFO& sequence);
    // Reads the bytes at the expected addresses; 110 or the station's failure.
    // Does nothing when no address is expected.
    int32_t Snapshot();
    // A sequence that is about to run on the bus.
    void NoteRun(const CMD_ADDR_SEQUENCE_INFO& sequence);
    // After the sequences: 110 with memory set when the chip kept what they
    // wrote, or the station's failure.
    int32_t CheckForMemory(bool& memory);
    // Writes back and verifies every byte that differs from its snapshot;
    // 110, the station's failure, or 195 when a byte does not read back.
    int32_t Restore();

private:
    int32_t ActivatePlainAccess(bool withProgramSequence);
    int32_t ReadByte(uint32_t address, uint8_t& value);

    LinkerDLLBase& m_device;
    const uint16_t m_chipSelect;
    std::set<uint32_t> m_expected;
    std::map<uint32_t, uint8_t> m_snapshot;
    std::map<uint32_t, uint8_t> m_lastWritten;
};
