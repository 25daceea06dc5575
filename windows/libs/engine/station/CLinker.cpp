/*
 * Wires the engine's linker operations to the station parts it owns. The search finds a device and
 * opens it into m_device. Every other call goes to the part that holds that work (chip set-up,
 * transfers, eraser, power), or straight to m_device. A successful Connect clears the station's
 * sequences, forgets the active chip select and marks the device open, so a chip select has to be
 * selected again after each reconnect. Close and CommClose end the open state.
 */
#include "engine/station/CLinker.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineReporter.h"

#include "podlink/LinkerDLLBase.h"

#include "utils/errors/Status.h"
#include "utils/log/CLogger.h"

// Delegates so both constructors build the parts the same way; only the device factory differs.
CLinker::CLinker(CLogger* logger) : CLinker(logger, DeviceLibraries()) {}

// m_search is handed m_device, which is declared earlier in the class and so is already
// constructed here.
CLinker::CLinker(CLogger* logger, DeviceFactory factory)
    : m_logger(logger), m_search(m_device, logger, std::move(factory)) {
    EngineLog::Debug("CLinker constructor");
}

CLinker::~CLinker() {
    // The device is released here whether or not Close ran first.
    m_device.Release();
}

CLinker::DeviceFactory CLinker::DeviceLibraries() {
    return &LinkerDLLBase::Create;
}

uint8_t CLinker::PowerThreshold() {
    return StationPower::Threshold();
}

// A null logger counts as not quitting. Close uses this answer to skip switching the cartridge off
// while the program quits.
bool CLinker::QuitSignalled() const {
    return m_logger != nullptr && m_logger->LinkerSignal().IsSignalled(0);
}

// ---- open and close ----------------------------------------------------------------

int32_t CLinker::Connect(CThreadingObject* task, EngineReporter* callback) {
    // A failed search returns its status unchanged (220 or 240, for instance). Nothing below runs,
    // so the device is not marked open.
    const int32_t status = m_search.Search(task, callback);
    if (status != Status::Success) {
        return status;
    }
    const CartridgePresence presence = Presence();
    // Accepted lets a station without presence support past the status test, but presence.present
    // must still be true. Either failure ends with NoCartridge.
    if (!Accepted(presence.status) || !presence.present) {
        EngineLog::Message("Cartridge failed LinkGetPresence()!");
        return Status::NoCartridge;
    }
    // A failure to clear the sequences is only logged and the connection still opens;
    // SelectChipSelect clears them again before loading any.
    if (m_device.Call(&LinkerDLLBase::LinkClearSequences) != Status::Success) {
        EngineLog::Message("LinkClearSequences() failed!");
    }
    // No chip select counts as active after connecting until one is selected again.
    m_setUp.ForgetChipSelect();
    // Marked open only after the search, the presence check and the clearing, so IsOpen stays
    // false on every early return.
    m_device.MarkOpen();
    if (callback != nullptr) {
        // The empty text clears the search's last progress text.
        callback->SetProgressText("");
    }
    return Status::Success;
}

int32_t CLinker::TryLinker(int type) {
    return m_search.TryLinker(type);
}

void CLinker::Close(KeepCartridge keep) {
    // The 2000 receive timeout is set whenever the device is held and the cartridge is not kept.
    // This happens before the open test, so it applies even when the connection is not marked
    // open.
    if (keep == KeepCartridge::No && m_device.Holds()) {
        m_device.Call(&LinkerDLLBase::CommSetRxTimeout, uint32_t{2000});
    }
    if (!m_device.IsOpen()) {
        return;
    }
    // Reset, idle mode and power off need a descriptor in use, a cartridge not kept and no quit
    // signal; otherwise only the line is closed.
    if (m_setUp.Descriptor() != nullptr && keep == KeepCartridge::No && !QuitSignalled()) {
        m_device.Reset();
        m_device.SetMode(podlink::kModeIdle);
        m_power.SetCartridgePower(CartridgePower::Off);
    }
    m_device.CommClose();
}

int32_t CLinker::CommClose() {
    return m_device.CommClose();
}

bool CLinker::IsOpen() const {
    return m_device.IsOpen();
}

void CLinker::AbandonWaitsOn(CMREvent* event) {
    m_search.AbandonWaitsOn(event);
}

// ---- select ----------------------------------------------------------------------------

int32_t CLinker::InitChipSelect(uint16_t chipSelect) {
    return m_setUp.InitChipSelect(chipSelect);
}

int32_t CLinker::SelectChipSelect(uint16_t chipSelect) {
    return m_setUp.SelectChipSelect(chipSelect);
}

void CLinker::UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                            const FlashIdentification& identification) {
    m_setUp.UseDescriptor(std::move(descriptor), std::move(chipSelects), identification);
}

int CLinker::CurrentChipSelect() const {
    return m_setUp.CurrentChipSelect();
}

const std::vector<uint16_t>& CLinker::ChipSelects() const {
    return m_setUp.ChipSelects();
}

const FlashDescriptor* CLinker::Descriptor() const {
    return m_setUp.Descriptor();
}

const FlashIdentification& CLinker::Identification() const {
    return m_setUp.Identification();
}

uint32_t CLinker::ChipSize() const {
    return m_setUp.ChipSize();
}

// ---- transfers and erasing ---------------------------------------------------------

int32_t CLinker::Read(uint32_t address, std::span<uint8_t> buffer) {
    return m_transfers.Read(address, buffer);
}

int32_t CLinker::Write(uint32_t address, std::span<const uint8_t> data) {
    return m_transfers.Write(address, data);
}

int32_t CLinker::RangeCheck(uint32_t address, uint32_t length, podlink::RangeCheckMode mode, uint16_t& result) {
    return m_transfers.RangeCheck(address, length, mode, result);
}

int32_t CLinker::EraseAll(const EraseProgress& progress) {
    return m_eraser.EraseAll(progress);
}

int32_t CLinker::EraseSector(uint32_t address) {
    return m_eraser.EraseSector(address);
}

int32_t CLinker::EraseChip() {
    // The erasing mode goes out before the chip erase starts.
    m_device.SetMode(podlink::kModeErasing);
    return m_eraser.EraseChip();
}

bool CLinker::HasChipErase() const {
    return m_eraser.HasChipErase();
}

bool CLinker::ErasesByFilling() const {
    return m_eraser.ErasesByFilling();
}

uint64_t CLinker::ExpectedEraseUnitMs() const {
    return m_eraser.ExpectedEraseUnitMs();
}

// ---- power, presence and the station's state ---------------------------------------

int32_t CLinker::SetCartridgePower(CartridgePower power) {
    return m_power.SetCartridgePower(power);
}

CartridgePresence CLinker::Presence(Attempts attempts) {
    return m_power.Presence(attempts);
}

PowerReading CLinker::MeasurePower(Attempts attempts) {
    return m_power.Measure(attempts);
}

int32_t CLinker::ArmPowerDetection(PowerStep& failedStep) {
    return m_power.ArmDetection(failedStep);
}

int32_t CLinker::SetMode(podlink::StationMode mode) {
    return m_device.SetMode(mode);
}

int32_t CLinker::KeepAlive() {
    // LinkNop serves as the keep-alive; its status is returned as is.
    return m_device.Call(&LinkerDLLBase::LinkNop);
}

uint16_t CLinker::StatusWord() const {
    return m_device.StatusWord();
}
