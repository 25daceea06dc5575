/*
 * Brings a chip select into use. InitChipSelect reports the firmware version, runs discovery to
 * fill the working set of sequences from the flash descriptor, loads those sequences into the
 * station's slots, logs the library and USB details, arms low-power detection and reports the
 * version again, stopping at the first failure. UseDescriptor holds the state the rest of the
 * linker reads: the descriptor, its chip-select list, the sequence list for the current linker
 * type, and the copied sequences whose strobe counts and fill values decide how erasing works. A
 * chip select counts as active only once its sequences are loaded and the station is reset.
 */
#include "engine/station/CLinker.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"

#include "podlink/LinkerTypes.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

#include <cstring>
#include <vector>

// The station's reports, its power detection, and loading a chip select's
// sequences from its flash descriptor.

namespace {

// Where the station's sequences for each member of the working set come from.
constexpr FlashSequenceIndex kDescriptorSequence[CLinker::kLinkerSequenceCount] = {
    kSeqEraseChip,  kSeqEraseSector, kSeqReadArray,           kSeqProgramByte,
    kSeqReadStatus, kSeqResetStatus, kSeqWriteCompleteStatus, kSeqEraseCompleteStatus,
    kSeqMBWExit,    kSeqMBWEntry,    kSeqMBWBytePrefix,       kSeqMBWSize,
    kSeqMBWFlags,
};

} // namespace

// A station that does not support the version query passes silently; any other failure is logged
// and returned.
int32_t CLinker::ReportVersion() {
    uint8_t major = 0;
    uint8_t minor = 0;
    // Zeroed so the logged text is empty when the library writes nothing into it.
    char text[kLinkTextSize] = {};
    uint32_t extra = 0;
    const int32_t status = LinkGetVersion(&major, &minor, text, &extra);
    if (status == Status::Success) {
        EngineLog::Message("Firmware version: %d.%d %s", major, minor, text);
    } else if (status != Status::NotSupported) {
        EngineLog::Message("LinkGetVersion() failed!");
        return status;
    }
    return Status::Success;
}

// APIVersion must succeed, and even NotSupported from it ends the call. LinkGetInfo, by contrast,
// may be unsupported.
int32_t CLinker::ReportDeviceInformation() {
    char text[kLinkTextSize] = {};
    uint32_t version = 0;
    uint32_t port = 0;
    uint32_t device = 0;
    int32_t status = APIVersion(text, &version, &port, &device);
    if (status != Status::Success) {
        EngineLog::Message("APIVersion() failed!");
        return status;
    }
    EngineLog::Message("DLL Info: Version=%x Comm Port=%x Device=%d %s", version, port, device, text);
    uint32_t vendor = 0;
    uint32_t product = 0;
    uint32_t deviceVersion = 0;
    uint32_t aux = 0;
    status = LinkGetInfo(&vendor, &product, &deviceVersion, &aux);
    if (status == Status::Success) {
        EngineLog::Message("USB driver: VendorID=%x ProductID=%x DeviceVersionID=%x AuxID=%x", vendor, product,
                           deviceVersion, aux);
    } else if (status != Status::NotSupported) {
        EngineLog::Message("LinkGetInfo() failed!");
        return status;
    }
    return Status::Success;
}

// A value of 0 gives kDefaultPowerThreshold. Any other value is clamped into 1..255 before
// narrowing, so 300 becomes 255 and -5 becomes 1 instead of wrapping.
uint8_t CLinker::PowerThreshold() {
    const long value = SettingOrZero("PowerThreshold");
    return value == 0 ? kDefaultPowerThreshold : static_cast<uint8_t>(std::clamp(value, 1L, 255L));
}

// Runs three steps in order: reset the worst-ever value, set the threshold, then send detection
// state 0xFF followed by 1. Each step stops the call on a status Accepted refuses. Because
// Accepted passes NotSupported, a station lacking a step goes on to the next. failedStep stays
// None on success.
int32_t CLinker::ArmPowerDetection(PowerStep& failedStep) {
    failedStep = PowerStep::None;
    int32_t status = LinkResetWorstEverPowerDetectionValue();
    if (!Accepted(status)) {
        EngineLog::Message("LinkResetWorstEverPowerDetectionValue() failed!");
        failedStep = PowerStep::ResetWorstEver;
        return status;
    }
    const uint8_t threshold = PowerThreshold();
    EngineLog::Message("Setting power detect threshold to 0x%x", threshold);
    status = LinkSetLowPowerDetectionThreshold(threshold);
    if (!Accepted(status)) {
        EngineLog::Message("LinkSetLowPowerDetectionThreshold() failed!");
        failedStep = PowerStep::Threshold;
        return status;
    }
    // Each state is paired with the step reported if sending it fails.
    const std::pair<uint8_t, PowerStep> states[] = {{0xFF, PowerStep::DetectionReset}, {1, PowerStep::DetectionArmed}};
    for (const auto& [state, step] : states) {
        status = LinkSetLowPowerDetectionThresholdDetectionState(state);
        if (!Accepted(status)) {
            EngineLog::Message("LinkSetLowPowerDetectionThresholdDetectionState() failed!");
            failedStep = step;
            return status;
        }
    }
    return Status::Success;
}

// Each step runs only while all earlier ones succeeded, and the first failing status is returned.
// The version is reported a second time once the chip is set up.
int32_t CLinker::InitChipSelect(uint16_t chipSelect) {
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
    // The failed step stays local; only the status leaves InitChipSelect.
    PowerStep failedStep = PowerStep::None;
    if (status == Status::Success) {
        status = ArmPowerDetection(failedStep);
    }
    if (status == Status::Success) {
        status = ReportVersion();
    }
    if (status != Status::Success) {
        return status;
    }
    // Ready is set only after every step succeeded, and its own status is ignored.
    LinkSetMode(podlink::kModeReady);
    return Status::Success;
}

void CLinker::UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                            const FlashIdentification& identification) {
    m_descriptor = std::move(descriptor);
    m_chipSelects = std::move(chipSelects);
    m_identification = identification;
    // The list depends on the current linker type. A null descriptor, or a type the descriptor has
    // no list for, leaves it null.
    m_sequenceList =
        m_descriptor ? m_descriptor->FindSequenceList(FlashDescriptor::TargetForLinker(LinkerType::Get())) : nullptr;
    // m_sequences is refilled on every call: copied from the list when there is one, otherwise
    // zeroed. A zero strobe count then marks every sequence as absent, so chip erase reports
    // NotSupported.
    for (int index = 0; index < kLinkerSequenceCount; ++index) {
        if (m_sequenceList != nullptr) {
            // kDescriptorSequence names, for each working-set index, the descriptor sequence to
            // copy. m_sequences is also indexed by LinkerSequence values, so that table's order
            // must follow them.
            m_sequences[index] = m_sequenceList->sequences[kDescriptorSequence[index]].ToSequenceInfo();
        } else {
            std::memset(&m_sequences[index], 0, sizeof(CMD_ADDR_SEQUENCE_INFO));
        }
    }
}

int32_t CLinker::LoadDescriptor(uint16_t chipSelect) {
    // The old descriptor is dropped first, so a failed discovery or a missing device leaves none
    // in use, and ChipSize then gives 0.
    UseDescriptor(nullptr, {});
    if (!HasDevice()) {
        return Status::LinkNotOpen;
    }
    DiscoveryResult result;
    const int32_t status = FlashDiscovery::Discover(Device(), chipSelect, result);
    // Discovery's result is adopted only on success.
    if (status == Status::Success) {
        UseDescriptor(std::move(result.descriptor), std::move(result.chipSelects), result.identification);
    }
    return status;
}

bool CLinker::HasStrobes(LinkerSequence sequence) const {
    // A zero strobe count means the descriptor gave no such sequence for this linker type.
    return m_sequences[sequence].strobeCount > 0;
}

int32_t CLinker::LoadSequence(uint8_t slot, LinkerSequence sequence, uint16_t chipSelect) {
    return LinkSendCommandSeq(slot, &m_sequences[sequence], chipSelect);
}

int32_t CLinker::SelectChipSelect(uint16_t chipSelect) {
    struct SlotLoad {
        uint8_t slot;
        LinkerSequence sequence;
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
    // The station's slots are cleared first. Each load then runs only while everything before it
    // succeeded, so the first failure skips the rest. Read array, program byte and write-complete
    // status are always sent; the others only when they have strobes.
    int32_t status = LinkClearSequences();
    for (const SlotLoad& load : kLoads) {
        if (status == Status::Success && (load.always || HasStrobes(load.sequence))) {
            status = LoadSequence(load.slot, load.sequence, chipSelect);
        }
    }
    if (status != Status::Success) {
        return status;
    }
    // LinkReset also forgets the last mode sent, so the next LinkSetMode reaches the station
    // again.
    status = LinkReset();
    if (status != Status::Success) {
        EngineLog::Message("LinkReset() failure!");
        return status;
    }
    // The chip select becomes active only after loading and the reset both succeeded; on failure
    // the previous value remains.
    m_currentChipSelect = chipSelect;
    EngineLog::Message("ChipSelect changed to %d", chipSelect);
    return Status::Success;
}
