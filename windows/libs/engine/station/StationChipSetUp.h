#pragma once

#include "engine/station/CartridgeAddress.h"
#include "engine/station/FlashDescriptor.h"
#include "engine/station/FlashDiscovery.h"

#include "podlink/LinkerTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class StationDevice;
class StationPower;

// Prepares a chip select of the cartridge and keeps what that found: the
// flash descriptor that chip discovery chose, the cartridge's chip-select
// list (primary first), the chip's identification, the chip's command
// sequences, and the chip select whose sequences are active.
//
// Used on the thread that owns the linker.
class StationChipSetUp {
public:
    // The working set of command sequences, in the order they are kept.
    enum WorkingSequence : int {
        SeqEraseChip = 0,
        SeqEraseSector,
        SeqReadArray,
        SeqProgramByte,
        SeqReadStatus,
        SeqResetStatus,
        SeqWriteCompleteStatus,
        SeqEraseCompleteStatus,
        SeqMBWExit,
        SeqMBWEntry,
        SeqMBWBytePrefix,
        SeqMBWSize,
        SeqMBWFlags,
        kWorkingSequenceCount
    };

    StationChipSetUp(StationDevice& device, StationPower& power);

    // The least release of a descriptor that discovery uses (a candidate
    // release unless set otherwise).
    void SetLeastRelease(FlashDiscovery::LeastRelease leastRelease) { m_leastRelease = leastRelease; }

    // Versions, chip discovery, the chip's sequences, power detection; the
    // station is then ready.
    int32_t InitChipSelect(uint16_t chipSelect);
    // Loads the chip select's sequences into the station and activates them.
    int32_t SelectChipSelect(uint16_t chipSelect);
    // Puts a descriptor in use as discovery does, with its chip-select list.
    void UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                       const FlashIdentification& identification = {});
    // No chip select is active (a connection was opened afresh).
    void ForgetChipSelect() { m_currentChipSelect = CartridgeAddress::kNoChipSelect; }

    int CurrentChipSelect() const { return m_currentChipSelect; }
    const std::vector<uint16_t>& ChipSelects() const { return m_chipSelects; }
    const FlashDescriptor* Descriptor() const { return m_descriptor.get(); }
    const FlashIdentification& Identification() const { return m_identification; }
    // The active chip select's sector list and chip size (null and 0
    // without one).
    const FlashSectorList* ActiveSectors() const;
    uint32_t ChipSize() const;
    // The strobes of a sequence of the working set.
    uint32_t Strobes(WorkingSequence sequence) const { return m_sequences[sequence].strobeCount; }
    // The byte a RAM's sector is erased with; -1 when the chip is no RAM.
    int32_t FillRamValue() const;

private:
    int32_t ReportVersion();
    int32_t ReportDeviceInformation();
    int32_t LoadDescriptor(uint16_t chipSelect);
    int32_t LoadSequence(uint8_t slot, WorkingSequence sequence, uint16_t chipSelect);

    StationDevice& m_device;
    StationPower& m_power;
    std::vector<uint16_t> m_chipSelects;
    int m_currentChipSelect = CartridgeAddress::kNoChipSelect;
    std::unique_ptr<FlashDescriptor> m_descriptor;
    std::array<CMD_ADDR_SEQUENCE_INFO, kWorkingSequenceCount> m_sequences{};
    const FlashSequenceList* m_sequenceList = nullptr;
    FlashIdentification m_identification{};
    FlashDiscovery::LeastRelease m_leastRelease = FlashDiscovery::LeastRelease::Candidate;
};
