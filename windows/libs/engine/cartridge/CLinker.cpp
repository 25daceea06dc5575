/*
 * Drives a cartridge programming station through a device object made by a factory. Connect finds
 * the station (USB first, then the serial kinds), checks that a cartridge is present, and marks
 * the line open. InitChipSelect then discovers the flash descriptor, loads its command sequences
 * into the station's slots and arms power detection. Reads, writes and erases are checked against
 * the active chip's size and cut at 4096-byte boundaries. They share the cached mode in
 * m_modeSent, the current chip select and the descriptor's sequences. Close or Release ends the
 * session; Release also drops the device and the selected linker type.
 */
#include "engine/cartridge/CLinker.h"

#include "engine/core/EngineCallback.h"
#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"
#include "engine/core/ProgressText.h"

#include "podlink/LinkerTypes.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/log/CLogger.h"
#include "utils/threads/CThreadingObject.h"

#include <algorithm>
#include <cstring>

namespace {

// The block size that every transfer is cut at; the comments below give it as 4096 bytes.
constexpr uint32_t kBlock = podlink::kMaxTransfer;
constexpr uint32_t kEchoLength = 1000;

// Where the station's sequences for each member of the working set come from.
constexpr FlashSequenceIndex kDescriptorSequence[CLinker::kLinkerSequenceCount] = {
    kSeqEraseChip,  kSeqEraseSector, kSeqReadArray,           kSeqProgramByte,
    kSeqReadStatus, kSeqResetStatus, kSeqWriteCompleteStatus, kSeqEraseCompleteStatus,
    kSeqMBWExit,    kSeqMBWEntry,    kSeqMBWBytePrefix,       kSeqMBWSize,
    kSeqMBWFlags,
};

// For calls the station may lack, NotSupported counts as success.
bool Accepted(int32_t status) {
    return status == Status::Success || status == Status::NotSupported;
}

// A missing or unreadable setting yields 0, which callers treat as "not set".
long SettingOrZero(const char* key) {
    long value = 0;
    if (config::main().getValue(key, value) != Status::Success) {
        value = 0;
    }
    return value;
}

// Each serial kind keeps its own baud setting; any kind other than kKindSerialFirst uses the 2002
// key.
const char* BaudKey(int linkerType) {
    return linkerType == podlink::kKindSerialFirst ? "CommBaud2001" : "CommBaud2002";
}

// A null callback means no progress text is shown.
void ShowProgressText(EngineCallback* callback, const std::string& text) {
    if (callback != nullptr) {
        callback->SetProgressText(text.c_str());
    }
}

// A null task never asks to stop.
bool ShutdownRequested(CThreadingObject* task) {
    return task != nullptr && task->ShutdownRequested();
}

// The piece of [address, address + length) up to the next 4096-byte boundary.
uint32_t LengthToBoundary(uint32_t address, uint32_t length) {
    // Example: address 0x0FF0, length 100: 4096 − (0x0FF0 % 4096) = 16, so 16 bytes come first and
    // then the boundary is reached.
    return std::min(length, kBlock - address % kBlock);
}

} // namespace

// Uses the library's own device factory.
CLinker::CLinker(CLogger* logger) : CLinker(logger, &LinkerDLLBase::Create) {}

// The factory is the only source of devices, which lets another factory be passed in place of the
// real device.
CLinker::CLinker(CLogger* logger, DeviceFactory factory) : m_logger(logger), m_factory(std::move(factory)) {
    EngineLog::Debug("CLinker constructor");
}

CLinker::~CLinker() {
    // Releasing here closes the line and drops the device even when Close was never called.
    Release();
}

// ---- finding and opening the station ---------------------------------------

void CLinker::Release() {
    // CommClose is called only after Connect set m_open. The device is dropped separately and the
    // global linker type goes back to "not selected". Clearing m_modeSent makes the next
    // LinkSetMode always reach the station.
    if (m_open) {
        CommClose();
    }
    if (HasDevice()) {
        ReleaseDevice();
        LinkerType::Set(LinkerType::kNotSelected);
    }
    m_modeSent = -1;
}

// Releases whatever was open first, so that only one device exists at a time. Type 0 selects no
// station and succeeds without making a device. No factory, or a null device, gives NoStation.
// After a failure the device stays in place until the next TryLinker or Release drops it.
int32_t CLinker::TryLinker(int type) {
    Release();
    EngineLog::Debug("Linker Select %d", type);
    LinkerType::Set(type);
    m_statusWord = 0;
    if (type == 0) {
        return Status::Success;
    }
    std::unique_ptr<LinkerDLLBase> device = m_factory ? m_factory(type, m_logger) : nullptr;
    int32_t status = Status::NoStation;
    if (device) {
        SetDevice(std::move(device));
        status = Device().APIOpen();
    }
    if (status == Status::Success) {
        // A USB station needs no port discovery or echo test.
        status = type == podlink::kKindUsb ? Status::Success : SerialSetUp();
    }
    if (status == Status::Success) {
        return status;
    }
    switch (type) {
    case podlink::kKindSerialFirst:
        EngineLog::Message("TryLinker() failed to find a 2001 serial interface");
        break;
    case podlink::kKindSerialSecond:
        EngineLog::Message("TryLinker() failed to find a 2002 serial interface");
        break;
    case podlink::kKindUsb:
        EngineLog::Message("TryLinker() failed to find a USB interface");
        break;
    default:
        break;
    }
    return status;
}

// USB first; then the serial kind that was found last time, then the others.
// Only a serial find is remembered: a USB station is found without help.
int32_t CLinker::SearchStation(CThreadingObject* task, EngineCallback* callback) {
    // Both texts are looked up before searching, so the configuration is not read between tries.
    const std::string firstText = ProgressText("progress-text-discovery1");
    const std::string secondText = ProgressText("progress-text-discovery1");
    if (TryLinker(podlink::kKindUsb) == Status::Success) {
        return Status::Success;
    }
    // A stored USB kind is skipped here because USB was just tried.
    const long stored = SettingOrZero("Linker");
    const bool triedStored = stored != 0 && stored != podlink::kKindUsb;
    const int32_t storedStatus = triedStored ? TryLinker(static_cast<int>(stored)) : Status::NoStation;
    // A shutdown request is honoured after the stored kind's try, which may have waited on serial
    // time-outs.
    if (ShutdownRequested(task)) {
        Release();
        return Status::Stopped;
    }
    // When no kind was stored, the loop below tries both serial kinds.
    if (triedStored && storedStatus == Status::Success) {
        return Status::Success;
    }
    ShowProgressText(callback, firstText);
    // The second kind is tried before the first, and a kind already tried as the stored one is
    // skipped.
    for (int type : {podlink::kKindSerialSecond, podlink::kKindSerialFirst}) {
        if (type == stored) {
            continue;
        }
        if (ShutdownRequested(task)) {
            Release();
            return Status::Stopped;
        }
        if (type == podlink::kKindSerialFirst) {
            ShowProgressText(callback, secondText);
        }
        if (TryLinker(type) == Status::Success) {
            // Only a serial kind found in this loop is saved; a stored kind that worked is already
            // saved.
            config::main().setValue("Linker", static_cast<long>(type));
            config::main().Save();
            return Status::Success;
        }
    }
    // Nothing answered: the last failed device is dropped before returning.
    Release();
    return Status::NoStation;
}

int32_t CLinker::Connect(CThreadingObject* task, EngineCallback* callback) {
    const int32_t status = SearchStation(task, callback);
    if (status != Status::Success) {
        return status;
    }
    // Starting at 1 means a station that answers NotSupported counts as having a cartridge
    // present.
    uint8_t present = 1;
    const int32_t presence = LinkGetPresence(&present);
    if (!Accepted(presence) || present == 0) {
        EngineLog::Message("Cartridge failed LinkGetPresence()!");
        return Status::NoCartridge;
    }
    // A failure here is only logged, because SelectChipSelect clears the sequences again before
    // loading them.
    if (LinkClearSequences() != Status::Success) {
        EngineLog::Message("LinkClearSequences() failed!");
    }
    // No chip select is active until InitChipSelect, so ChipSize is 0 and every transfer of one
    // byte or more is refused until then.
    m_currentChipSelect = kNoChipSelect;
    // m_open is set only here, and it tells Close and Release that the line must be closed.
    m_open = true;
    // An empty text clears the discovery message shown during the search.
    ShowProgressText(callback, "");
    return Status::Success;
}

int32_t CLinker::SerialSetUp() {
    const int type = LinkerType::Get();
    // Port and baud start from the saved settings (0 when unset); DiscoverComPort may change both.
    int32_t port = static_cast<int32_t>(SettingOrZero("CommPort"));
    uint32_t baud = static_cast<uint32_t>(SettingOrZero(BaudKey(type)));
    // Short time-outs and few retries during the search; StoreSerialSettings raises them once a
    // port answers.
    CommSetRxTimeout(3000);
    CommSetTxRetryCount(2);
    int32_t status = DiscoverComPort(&port, &baud);
    if (status != Status::Success) {
        return status == Status::StationNotFound ? Status::NoStation : status;
    }
    EngineLog::Message("Quorva device discovered on COM port %d", port);
    // Up to three rounds, each an echo test, a fresh discovery and a second echo test.
    // StationNotFound at any discovery gives NoStation.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (EchoTest() == Status::Success) {
            return StoreSerialSettings(port);
        }
        EngineLog::Message("LinkEcho/XonXoff failure!");
        status = DiscoverComPort(&port, &baud);
        if (status == Status::StationNotFound) {
            return Status::NoStation;
        }
        if (status != Status::Success) {
            // If rediscovery fails but a baud rate is known, the port is saved and the search
            // counts as a success.
            if (baud != 0) {
                return StoreSerialSettings(port);
            }
            return status;
        }
        if (EchoTest() == Status::Success) {
            return StoreSerialSettings(port);
        }
    }
    // The line stays with the short time-outs of the search.
    return Status::Success;
}

int32_t CLinker::StoreSerialSettings(int32_t port) {
    config::main().setValue("CommPort", static_cast<long>(port));
    uint32_t baud = 0;
    // The baud rate saved is the one the open port reports, not the one the search started with.
    GetCommPortStatus(&baud);
    config::main().setValue(BaudKey(LinkerType::Get()), static_cast<long>(baud));
    config::main().Save();
    // Longer time-outs and more retries for normal work once the line is known to answer.
    CommSetRxTimeout(20000);
    CommSetTxRetryCount(4);
    return Status::Success;
}

int32_t CLinker::EchoTest() {
    std::vector<uint8_t> sent(kEchoLength);
    std::vector<uint8_t> received(kEchoLength, 0);
    EngineLog::Message("Sending LinkCommDelay() command");
    // A comm delay must be accepted before the echo is sent.
    int32_t status = LinkCommDelay(10);
    if (status != Status::Success) {
        EngineLog::Message("LinkCommDelay() failure!");
        return status;
    }
    // The sent buffer is filled with a pattern computed from each index, and its first byte is
    // then set on its own. The whole 1000 bytes are compared after the echo.
    for (uint32_t index = 0; index < kEchoLength; ++index) {
        sent[index] = static_cast<uint8_t>((251 * index % 1000) % 256);
    }
    sent[0] = 0x12;
    EngineLog::Message("Sending LinkEcho() command");
    // The echo gets 3000 ms to return; afterwards the receive time-out is left at 1000 ms,
    // whatever the result.
    CommSetRxTimeout(3000);
    status = LinkEcho(kEchoLength, sent.data(), received.data());
    CommSetRxTimeout(1000);
    // Received bytes are compared only when the echo succeeded; an echo that answers NotSupported
    // passes without a comparison.
    if (status == Status::Success && sent != received) {
        EngineLog::Message("LinkEcho() - echoed data mismatch!");
        return Status::EchoMismatch;
    }
    if (!Accepted(status)) {
        EngineLog::Message("LinkEcho() failure!");
        return status;
    }
    EngineLog::Message("LinkEcho() was successful!");
    return Status::Success;
}

// ---- chip selects -----------------------------------------------------------

int32_t CLinker::ReportVersion() {
    // Logs the firmware version; a station without the call (NotSupported) still succeeds.
    uint8_t major = 0;
    uint8_t minor = 0;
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

int32_t CLinker::ReportDeviceInformation() {
    char text[kLinkTextSize] = {};
    uint32_t version = 0;
    uint32_t port = 0;
    uint32_t device = 0;
    // APIVersion must succeed, while LinkGetInfo below may answer NotSupported.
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

uint8_t CLinker::PowerThreshold() {
    // 0 or unset gives the default threshold; other values are clamped, so 300 gives 255 and -5
    // gives 1.
    const long value = SettingOrZero("PowerThreshold");
    return value == 0 ? kDefaultPowerThreshold : static_cast<uint8_t>(std::clamp(value, 1L, 255L));
}

int32_t CLinker::ArmPowerDetection(PowerStep& failedStep) {
    // On failure failedStep names the step that stopped the sequence, so the caller can tell how
    // far arming got.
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
    // The detection state is first set to 0xFF (DetectionReset) and then to 1 (DetectionArmed), in
    // that order.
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

int32_t CLinker::InitChipSelect(uint16_t chipSelect) {
    // Each step runs only when all before it succeeded; the version is logged both before
    // discovery and after arming.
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
    // The Ready mode is set only after the whole chain succeeded, and its result is not checked.
    LinkSetMode(podlink::kModeReady);
    return Status::Success;
}

void CLinker::UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                            const FlashIdentification& identification) {
    // The sequence list is picked for the linker type currently selected, so TryLinker must have
    // run first.
    m_descriptor = std::move(descriptor);
    m_chipSelects = std::move(chipSelects);
    m_identification = identification;
    m_sequenceList =
        m_descriptor ? m_descriptor->FindSequenceList(FlashDescriptor::TargetForLinker(LinkerType::Get())) : nullptr;
    // Without a sequence list every entry is zeroed. HasStrobes is then false everywhere and
    // LinkEraseChip answers NotSupported.
    for (int index = 0; index < kLinkerSequenceCount; ++index) {
        if (m_sequenceList != nullptr) {
            m_sequences[index] = m_sequenceList->sequences[kDescriptorSequence[index]].ToSequenceInfo();
        } else {
            std::memset(&m_sequences[index], 0, sizeof(CMD_ADDR_SEQUENCE_INFO));
        }
    }
}

int32_t CLinker::LoadDescriptor(uint16_t chipSelect) {
    // The old descriptor is cleared first, so a failed discovery leaves none behind rather than a
    // stale one.
    UseDescriptor(nullptr, {});
    if (!HasDevice()) {
        return Status::LinkNotOpen;
    }
    DiscoveryResult result;
    const int32_t status = FlashDiscovery::Discover(Device(), chipSelect, result);
    if (status == Status::Success) {
        UseDescriptor(std::move(result.descriptor), std::move(result.chipSelects), result.identification);
    }
    return status;
}

bool CLinker::HasStrobes(LinkerSequence sequence) const {
    // A sequence with no strobes is one the descriptor does not define.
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
    // Sequences marked always are sent even with zero strobes; the others are sent only when the
    // descriptor defines them. Loading stops at the first failure.
    int32_t status = LinkClearSequences();
    for (const SlotLoad& load : kLoads) {
        if (status == Status::Success && (load.always || HasStrobes(load.sequence))) {
            status = LoadSequence(load.slot, load.sequence, chipSelect);
        }
    }
    if (status != Status::Success) {
        return status;
    }
    // The station is reset after loading; LinkReset also clears the cached mode.
    status = LinkReset();
    if (status != Status::Success) {
        EngineLog::Message("LinkReset() failure!");
        return status;
    }
    // The current chip select changes only after every step succeeded.
    m_currentChipSelect = chipSelect;
    EngineLog::Message("ChipSelect changed to %d", chipSelect);
    return Status::Success;
}

// ---- transfers --------------------------------------------------------------

uint32_t CLinker::ChipSize() const {
    // 0 when no descriptor or chip select is active, so CheckRange then refuses every transfer of
    // one byte or more.
    if (!m_descriptor || m_currentChipSelect == kNoChipSelect) {
        return 0;
    }
    const FlashSectorList* list = m_descriptor->FindSectorList(static_cast<uint16_t>(m_currentChipSelect));
    return list != nullptr ? m_descriptor->ChipSelectSize(*list) : 0;
}

// A transfer must lie inside the active chip: the station would otherwise
// wrap the address around and overwrite the chip's beginning.
int32_t CLinker::CheckRange(uint32_t address, uint32_t length) const {
    // The sum is taken in 64 bits: address 0xFFFFF000 plus length 0x2000 would wrap to 0x1000 in
    // 32 bits and pass.
    if (static_cast<uint64_t>(address) + length > ChipSize()) {
        EngineLog::Message("ERROR: out of range!");
        return Status::AddressOutOfRange;
    }
    return Status::Success;
}

int32_t CLinker::ReadPiece(uint32_t address, uint32_t length, uint8_t* buffer) {
    // At most two device reads. For example, address 0x0FF0 with length 4096 reads 16 bytes up to
    // the boundary and then the remaining 4080.
    const uint32_t first = LengthToBoundary(address, length);
    int32_t status = Device().LinkRead(address, first, buffer);
    if (status == Status::Success && first < length) {
        status = Device().LinkRead(address + first, length - first, buffer + first);
    }
    return status;
}

int32_t CLinker::LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) {
    // The range is checked before the device, so an out-of-range read reports AddressOutOfRange
    // even with no device.
    int32_t status = CheckRange(address, length);
    if (status != Status::Success || !HasDevice()) {
        return status != Status::Success ? status : Status::LinkNotOpen;
    }
    LinkSetMode(podlink::kModeReading);
    // Pieces of 4096 bytes from the start address, each split where it
    // crosses a block boundary.
    for (uint32_t done = 0; status == Status::Success && done < length; done += kBlock) {
        status = ReadPiece(address + done, std::min(kBlock, length - done), buffer + done);
    }
    return status;
}

int32_t CLinker::LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) {
    int32_t status = CheckRange(address, length);
    if (status != Status::Success || !HasDevice()) {
        return status != Status::Success ? status : Status::LinkNotOpen;
    }
    // Unlike reads, write pieces end at every boundary. Address 0x0FF0 with length 5000 is written
    // as 16, 4096 and 888 bytes.
    LinkSetMode(podlink::kModeWriting);
    for (uint32_t done = 0; status == Status::Success && done < length;) {
        const uint32_t piece = LengthToBoundary(address + done, length - done);
        status = Device().LinkWrite(address + done, piece, data + done);
        done += piece;
    }
    return status;
}

int32_t CLinker::LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) {
    const int32_t status = CheckRange(address, length);
    // The station's check is asked only for ranges inside the chip.
    return status == Status::Success ? LinkerForwarder::LinkRangeCheck(address, length, mode, result) : status;
}

int32_t CLinker::LinkSetMode(uint8_t mode) {
    // The exchange records the new mode before sending it, so a repeated mode costs no station
    // call.
    if (m_modeSent.exchange(mode) == mode) {
        return Status::Success;
    }
    const int32_t status = LinkerForwarder::LinkSetMode(mode);
    if (status != Status::Success) {
        // After a failed send the cache is cleared, so the next call sends again even for the same
        // mode.
        m_modeSent = -1;
    }
    return status;
}

int32_t CLinker::LinkReset() {
    // The cached mode is dropped, so the first LinkSetMode after a reset is always sent.
    m_modeSent = -1;
    return LinkerForwarder::LinkReset();
}

int32_t CLinker::CommClose() {
    // Once closed, the line counts as unopened and no mode is cached.
    m_open = false;
    m_modeSent = -1;
    return LinkerForwarder::CommClose();
}

// ---- erasing ----------------------------------------------------------------

int32_t CLinker::LinkEraseChip() {
    // Zero or 255 strobes give NotSupported, which EraseAll takes as the cue to erase sector by
    // sector.
    const uint32_t strobes = m_sequences[SeqEraseChip].strobeCount;
    if (strobes == 0 || strobes == 255) {
        return Status::NotSupported;
    }
    return LinkerForwarder::LinkEraseChip();
}

int32_t CLinker::FillRamValue() const {
    // -1 when there is no sequence list; any value of 0 or more makes sector erases write that
    // fill byte instead.
    return m_sequenceList != nullptr ? m_sequenceList->sequences[kSeqEraseSector].fillRam : -1;
}

int32_t CLinker::LinkEraseSector(uint32_t address) {
    // Only the sector's first byte is checked; FillSector and the station work out the rest of the
    // sector.
    const int32_t status = CheckRange(address, 1);
    if (status != Status::Success) {
        return status;
    }
    const int32_t fill = FillRamValue();
    return fill >= 0 ? FillSector(address, static_cast<uint8_t>(fill)) : LinkerForwarder::LinkEraseSector(address);
}

// A RAM has no erase: its sector is written full of the fill value, never
// past the sector's end.
int32_t CLinker::FillSector(uint32_t address, uint8_t fill) {
    // The sector holding address is looked up in the current chip select's list. Comparing address
    // − start with size avoids the overflow that start + size could cause.
    const FlashSectorList* list =
        m_descriptor ? m_descriptor->FindSectorList(static_cast<uint16_t>(m_currentChipSelect)) : nullptr;
    const FlashSector* sector = nullptr;
    if (list != nullptr) {
        for (const FlashSector& candidate : list->sectors) {
            if (address >= candidate.start && address - candidate.start < candidate.size) {
                sector = &candidate;
                break;
            }
        }
    }
    if (sector == nullptr) {
        return Status::AddressOutOfRange;
    }
    // The fill goes through LinkWrite in blocks, so each write is range-checked and the mode
    // becomes Writing. A 0x10000-byte sector takes 16 writes.
    const std::vector<uint8_t> buffer(kBlock, fill);
    int32_t status = Status::Success;
    for (uint32_t done = 0; status == Status::Success && done < sector->size; done += kBlock) {
        status = LinkWrite(sector->start + done, std::min(kBlock, sector->size - done), buffer.data());
    }
    return status;
}

// A cartridge with several chips has each of them erased.
int32_t CLinker::EraseChipSelectsWhole(const EraseProgress& progress) {
    // Progress counts chip selects. The first failure stops the loop, including NotSupported from
    // the first chip. EraseAll then erases sector by sector across every chip select, also any
    // already erased whole.
    const uint32_t total = static_cast<uint32_t>(m_chipSelects.size());
    uint32_t done = 0;
    for (uint16_t chipSelect : m_chipSelects) {
        int32_t status = Status::Success;
        if (chipSelect != m_currentChipSelect) {
            status = SelectChipSelect(chipSelect);
        }
        if (status == Status::Success) {
            status = LinkEraseChip();
        }
        if (status != Status::Success) {
            return status;
        }
        if (progress) {
            progress(++done, total);
        }
    }
    return Status::Success;
}

int32_t CLinker::EraseSectorBySector(const EraseProgress& progress) {
    // The total counts sectors over all chip selects before any erase, so progress runs from 1 up
    // to that sum.
    uint32_t total = 0;
    for (uint16_t chipSelect : m_chipSelects) {
        const FlashSectorList* list = m_descriptor ? m_descriptor->FindSectorList(chipSelect) : nullptr;
        total += list != nullptr ? static_cast<uint32_t>(list->sectors.size()) : 0;
    }
    uint32_t done = 0;
    for (uint16_t chipSelect : m_chipSelects) {
        if (chipSelect != m_currentChipSelect) {
            if (const int32_t status = SelectChipSelect(chipSelect); status != Status::Success) {
                return status;
            }
        }
        const FlashSectorList* list = m_descriptor ? m_descriptor->FindSectorList(chipSelect) : nullptr;
        // A chip select without a sector list is skipped, after it has been selected.
        if (list == nullptr) {
            continue;
        }
        const uint32_t chipSize = m_descriptor->ChipSelectSize(*list);
        for (const FlashSector& sector : list->sectors) {
            EngineLog::Message("Clearing sector [cs %d] %0X / %0X", chipSelect, sector.start + sector.size - 1,
                               chipSize);
            if (const int32_t status = LinkEraseSector(sector.start); status != Status::Success) {
                return status;
            }
            if (progress) {
                progress(++done, total);
            }
        }
    }
    return Status::Success;
}

int32_t CLinker::EraseAll(const EraseProgress& progress) {
    // With no chip select known there is nothing to erase, and the call fails at once.
    if (m_chipSelects.empty()) {
        return Status::StationSequenceMissing; // no chip known: nothing could be erased
    }
    const int startChipSelect = m_currentChipSelect;
    // One erasing mode covers both methods. A chip select change in between resets the station and
    // clears the cached mode.
    LinkSetMode(podlink::kModeErasing);
    int32_t status = EraseChipSelectsWhole(progress);
    if (status == Status::NotSupported) {
        status = EraseSectorBySector(progress);
    }
    // The chip select active at the start is selected again. The erase's own failure is kept over
    // a failure to reselect.
    if (m_currentChipSelect != startChipSelect && startChipSelect != kNoChipSelect) {
        const int32_t reselected = SelectChipSelect(static_cast<uint16_t>(startChipSelect));
        if (status == Status::Success) {
            status = reselected;
        }
    }
    return status;
}

// ---- closing ----------------------------------------------------------------

bool CLinker::QuitSignalled() const {
    // A null logger means no quit signal.
    return m_logger != nullptr && m_logger->LinkerSignal().IsSignalled(0);
}

void CLinker::Close(KeepCartridge keep) {
    // The shorter time-out is set whenever the cartridge is not kept, even if the line was never
    // opened.
    if (keep == KeepCartridge::No && HasDevice()) {
        CommSetRxTimeout(2000);
    }
    if (!m_open) {
        return;
    }
    // The station is reset, set idle and sent cartridge power 0 only when a descriptor is loaded,
    // the cartridge is not kept and no quit was signalled. The line is closed in every case once
    // it was open.
    if (m_descriptor && keep == KeepCartridge::No && !QuitSignalled()) {
        LinkReset();
        LinkSetMode(podlink::kModeIdle);
        LinkSetCartPower(0);
    }
    CommClose();
}
