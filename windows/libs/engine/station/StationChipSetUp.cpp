/*
 * Brings a cartridge chip select into use on the station and keeps the chip's description for
 * later callers. InitChipSelect runs its steps in order, each only after the previous one
 * succeeded: a firmware version report, then chip discovery through LoadDescriptor, which puts the
 * found descriptor in use through UseDescriptor. Next comes SelectChipSelect, which loads the
 * working sequences into station slots and resets the station, followed by device information,
 * power detection, a second version report and the ready mode. UseDescriptor copies the
 * descriptor's sequences for the current linker target into m_sequences, which LoadSequence sends
 * and Strobes reads. The sector and fill queries read the same descriptor.
 */
#include "engine/station/StationChipSetUp.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"
#include "engine/station/StationDevice.h"
#include "engine/station/StationPower.h"

#include "podlink/LinkerDLLBase.h"

#include "utils/errors/Status.h"

#include <cstring>

namespace {

// Where the station's sequences for each member of the working set come from.
constexpr FlashSequenceIndex kDescriptorSequence[StationChipSetUp::kWorkingSequenceCount] = {
    kSeqEraseChip,  kSeqEraseSector, kSeqReadArray,           kSeqProgramByte,
    kSeqReadStatus, kSeqResetStatus, kSeqWriteCompleteStatus, kSeqEraseCompleteStatus,
    kSeqMBWExit,    kSeqMBWEntry,    kSeqMBWBytePrefix,       kSeqMBWSize,
    kSeqMBWFlags,
};

} // namespace

StationChipSetUp::StationChipSetUp(StationDevice& device, StationPower& power) : m_device(device), m_power(power) {}

int32_t StationChipSetUp::ReportVersion() {
    uint8_t major = 0;
    uint8_t minor = 0;
    char text[LinkerDLLBase::kLinkTextSize] = {};
    uint32_t extra = 0;
    const int32_t status = m_device.Call(&LinkerDLLBase::LinkGetVersion, &major, &minor, text, &extra);
    // Firmware that does not support the version query is no error; only other failures are
    // returned to the caller.
    if (status == Status::Success) {
        EngineLog::Message("Firmware version: %d.%d %s", major, minor, text);
    } else if (status != Status::NotSupported) {
        EngineLog::Message("LinkGetVersion() failed!");
        return status;
    }
    return Status::Success;
}

int32_t StationChipSetUp::ReportDeviceInformation() {
    char text[LinkerDLLBase::kLinkTextSize] = {};
    uint32_t version = 0;
    uint32_t port = 0;
    uint32_t kind = 0;
    int32_t status = m_device.Call(&LinkerDLLBase::APIVersion, text, &version, &port, &kind);
    // Unlike the other two queries, an APIVersion failure with any status, NotSupported included,
    // ends the report.
    if (status != Status::Success) {
        EngineLog::Message("APIVersion() failed!");
        return status;
    }
    EngineLog::Message("DLL Info: Version=%x Comm Port=%x Device=%d %s", version, port, kind, text);
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t deviceVersion = 0;
    uint32_t aux = 0;
    status = m_device.Call(&LinkerDLLBase::LinkGetInfo, &vendor, &product, &deviceVersion, &aux);
    if (status == Status::Success) {
        EngineLog::Message("USB driver: VendorID=%x ProductID=%x DeviceVersionID=%x AuxID=%x", vendor, product,
                           deviceVersion, aux);
    } else if (status != Status::NotSupported) {
        EngineLog::Message("LinkGetInfo() failed!");
        return status;
    }
    return Status::Success;
}

int32_t StationChipSetUp::InitChipSelect(uint16_t chipSelect) {
    int32_t status = ReportVersion();
    if (status == Status::Success) {
        status = LoadDescriptor(chipSelect);
    }
    if (status == Status::Success) {
        status = SelectChipSelect(chipSelect);
    }
    if (status == Status::Success) {
        status = ReportDeviceInformation();
    }
    StationPower::Step failedStep = StationPower::Step::None;
    if (status == Status::Success) {
        status = m_power.ArmDetection(failedStep);
    }
    if (status == Status::Success) {
        status = ReportVersion();
    }
    // The ready mode is sent only when every step succeeded; otherwise the first failing status is
    // returned and the mode is left as it was.
    if (status != Status::Success) {
        return status;
    }
    m_device.SetMode(podlink::kModeReady);
    return Status::Success;
}

void StationChipSetUp::UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                                     const FlashIdentification& identification) {
    m_descriptor = std::move(descriptor);
    m_chipSelects = std::move(chipSelects);
    m_identification = identification;
    // m_sequenceList points into the descriptor just taken over, so it is looked up again here. It
    // stays valid while m_descriptor holds that descriptor, and it is null with no descriptor or
    // no list for this linker's target.
    m_sequenceList =
        m_descriptor ? m_descriptor->FindSequenceList(FlashDescriptor::TargetForLinker(LinkerType::Get())) : nullptr;
    for (int index = 0; index < kWorkingSequenceCount; ++index) {
        if (m_sequenceList != nullptr) {
            // kDescriptorSequence maps each working index to the descriptor's sequence index; for
            // example, SeqReadArray (2) takes kSeqReadArray.
            m_sequences[index] = m_sequenceList->sequences[kDescriptorSequence[index]].ToSequenceInfo();
        } else {
            // Without a list every entry is zeroed, so Strobes reports 0 and SelectChipSelect
            // skips the optional slots.
            std::memset(&m_sequences[index], 0, sizeof(CMD_ADDR_SEQUENCE_INFO));
        }
    }
}

int32_t StationChipSetUp::LoadDescriptor(uint16_t chipSelect) {
    // The previous descriptor is dropped first, so a failed discovery or an unopened link leaves
    // no stale chip description in use.
    UseDescriptor(nullptr, {});
    if (!m_device.Holds()) {
        return Status::LinkNotOpen;
    }
    DiscoveryResult result;
    const int32_t status = FlashDiscovery::Discover(m_device.Device(), chipSelect, m_leastRelease, result);
    if (status == Status::Success) {
        UseDescriptor(std::move(result.descriptor), std::move(result.chipSelects), result.identification);
    }
    return status;
}

int32_t StationChipSetUp::LoadSequence(uint8_t slot, WorkingSequence sequence, uint16_t chipSelect) {
    return m_device.Call(&LinkerDLLBase::LinkSendCommandSeq, slot, &m_sequences[sequence], chipSelect);
}

int32_t StationChipSetUp::SelectChipSelect(uint16_t chipSelect) {
    struct SlotLoad {
        uint8_t slot;
        WorkingSequence sequence;
        bool always;
    };
    // The order the station expects them in; the status sequences of reading
    // and resetting are never sent.
    static constexpr SlotLoad kLoads[] = {
        {podlink::kSlotReadArray, SeqReadArray, true},
        {podlink::kSlotEraseSector, SeqEraseSector, false},
        {podlink::kSlotEraseChip, SeqEraseChip, false},
        {podlink::kSlotProgramByte, SeqProgramByte, true},
        {podlink::kSlotWriteCompleteStatus, SeqWriteCompleteStatus, true},
        {podlink::kSlotEraseCompleteStatus, SeqEraseCompleteStatus, false},
        {podlink::kSlotMultiByteExit, SeqMBWExit, false},
        {podlink::kSlotMultiByteEntry, SeqMBWEntry, false},
        {podlink::kSlotMultiByteBytePrefix, SeqMBWBytePrefix, false},
        {podlink::kSlotMultiByteSize, SeqMBWSize, false},
        {podlink::kSlotMultiByteFlags, SeqMBWFlags, false},
    };
    int32_t status = m_device.Call(&LinkerDLLBase::LinkClearSequences);
    for (const SlotLoad& load : kLoads) {
        // The first failure, including one from LinkClearSequences, stops further loads. An
        // optional slot is sent only when its sequence has strobes, so a chip whose erase-chip
        // sequence has 0 strobes gets no erase-chip slot.
        if (status == Status::Success && (load.always || Strobes(load.sequence) > 0)) {
            status = LoadSequence(load.slot, load.sequence, chipSelect);
        }
    }
    if (status != Status::Success) {
        return status;
    }
    // The reset comes after all loads, and through StationDevice it also makes the next SetMode
    // request go out again.
    status = m_device.Reset();
    if (status != Status::Success) {
        EngineLog::Message("LinkReset() failure!");
        return status;
    }
    // The chip select counts as active only after its sequences loaded and the reset succeeded; on
    // failure the previous value stays.
    m_currentChipSelect = chipSelect;
    EngineLog::Message("ChipSelect changed to %d", chipSelect);
    return Status::Success;
}

const FlashSectorList* StationChipSetUp::ActiveSectors() const {
    if (!m_descriptor || m_currentChipSelect == CartridgeAddress::kNoChipSelect) {
        return nullptr;
    }
    return m_descriptor->FindSectorList(static_cast<uint16_t>(m_currentChipSelect));
}

uint32_t StationChipSetUp::ChipSize() const {
    const FlashSectorList* list = ActiveSectors();
    return list != nullptr ? m_descriptor->ChipSelectSize(*list) : 0;
}

int32_t StationChipSetUp::FillRamValue() const {
    // The fill byte is the erase-sector sequence's fillRam of the list in use; -1 without a list.
    return m_sequenceList != nullptr ? m_sequenceList->sequences[kSeqEraseSector].fillRam : -1;
}
