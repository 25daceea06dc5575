#pragma once

// Words, as the engine uses them:
// - station: the box the cartridge plugs into (or the emulator standing in
//   for it). The classes that make up the linker are named Station... after it.
// - linker: the engine's connection to the station, one CLinker (held by the
//   flash task, and by the diagnostics for their own runs); engine code calls
//   CLinker objects "linker".
// - device: the device library's object for the kind of station found
//   (LinkerDLLBase: CPodLinkA or CPodLinkB). The linker owns it and only
//   station/ calls it; its operations keep the library's names (LinkRead,
//   CommSetRxTimeout, ...). The linker type (core/LinkerType) is its kind.
// - link: the line or socket inside the device library; PodLink is only the
//   library's name.

#include "engine/core/EngineExport.h"
#include "engine/station/StationChipSetUp.h"
#include "engine/station/StationDevice.h"
#include "engine/station/StationEraser.h"
#include "engine/station/StationPower.h"
#include "engine/station/StationSearch.h"
#include "engine/station/StationTestCalls.h"
#include "engine/station/StationTransfers.h"

#include "podlink/LinkerTypes.h"

#include <cstdint>
#include <span>
#include <vector>

class CLogger;
class CMREvent;
class CThreadingObject;
class EngineReporter;

// The engine's connection to the station: it finds the station, owns the
// device of the kind it found and hides which kind that is, and offers the
// engine a few operations with the engine's rules on top of the device:
// - open and close: the search (USB first, then the serial kinds; a serial
//   line is tested with an echo), and closing without leaving the cartridge
//   switched on;
// - select: preparing a chip select (versions, chip discovery, the chip's
//   command sequences, power detection) and making one active;
// - read, write and range check on the active chip select, refused outside
//   the chip and cut at the station's 4096-byte blocks;
// - erase: the whole cartridge by chip, sector by sector or by filling a
//   RAM, and one sector;
// - power and presence, the station's mode and its keep-alive.
// The diagnostics also get the station's own test calls (TestCalls).
//
// One thread uses a CLinker: the thread of the task that owns it. The one
// exception is SetMode, which the flash task's owner may call for the
// check-point mode.
class QV_ENGINE_API CLinker {
public:
    using DeviceFactory = StationSearch::DeviceFactory;
    using EraseProgress = StationEraser::Progress;
    using CartridgePower = StationPower::CartridgePower;
    using Attempts = StationPower::Attempts;
    using PowerStep = StationPower::Step;

    enum class KeepCartridge { No, Yes };

    static constexpr uint8_t kDefaultPowerThreshold = StationPower::kDefaultThreshold;

    // With the device libraries' own factory (LinkerDLLBase::Create).
    explicit CLinker(CLogger* logger);
    // With a factory of devices (tests give scripted ones).
    CLinker(CLogger* logger, DeviceFactory factory);
    ~CLinker();
    CLinker(const CLinker&) = delete;
    CLinker& operator=(const CLinker&) = delete;

    // The device libraries' own factory.
    static DeviceFactory DeviceLibraries();
    // A status the linker goes on after: success, or not supported by this station.
    static bool Accepted(int32_t status) { return StationDevice::Accepted(status); }
    // "PowerThreshold", or 0xE5 when it is absent or 0.
    static uint8_t PowerThreshold();

    // ---- open and close ----
    // Finds the station and opens it. task is the calling thread (a shutdown
    // request ends the search with 240); callback receives the search's
    // progress texts (may be null). 110, 164 no cartridge, 220 no station,
    // 216 no station but one the user may not open, 217 no station but one
    // on USB that another program holds, 240, or the device's failure.
    int32_t Connect(CThreadingObject* task, EngineReporter* callback);
    // One attempt on one linker type.
    int32_t TryLinker(int type);
    // Ends the connection. Unless the cartridge is kept (it is gone or failed
    // its check), the station is reset, set idle and the cartridge switched
    // off first; not while the program is quitting.
    void Close(KeepCartridge keep);
    // Closes the device's line, whether or not the connection is open.
    int32_t CommClose();
    bool IsOpen() const;
    // From the next device on, a signalled event ends every wait for the
    // station at once with 240 (a chip erase takes up to minutes). The event
    // must outlive the linker.
    void AbandonWaitsOn(CMREvent* event);

    // ---- select ----
    // The least release of a descriptor that discovery uses (a candidate
    // release unless set otherwise).
    void SetLeastRelease(FlashDiscovery::LeastRelease leastRelease) { m_setUp.SetLeastRelease(leastRelease); }
    // Versions, chip discovery, the chip's sequences, power detection.
    int32_t InitChipSelect(uint16_t chipSelect);
    // Loads the chip select's sequences into the station and activates them.
    int32_t SelectChipSelect(uint16_t chipSelect);
    // Puts a descriptor in use as discovery does, with its chip-select list.
    void UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                       const FlashIdentification& identification = {});
    // CartridgeAddress::kNoChipSelect while none is active.
    int CurrentChipSelect() const;
    const std::vector<uint16_t>& ChipSelects() const;
    const FlashDescriptor* Descriptor() const;
    const FlashIdentification& Identification() const;
    // The size of the active chip select's chip (0 without one).
    uint32_t ChipSize() const;

    // ---- transfers on the active chip select ----
    int32_t Read(uint32_t address, std::span<uint8_t> buffer);
    // At most 4096 bytes at a time.
    int32_t Write(uint32_t address, std::span<const uint8_t> data);
    // Mode 0: 0xFF when the range is erased; mode 1: CRC16 seeded with the
    // result passed in; mode 2: 16-bit byte sum.
    int32_t RangeCheck(uint32_t address, uint32_t length, podlink::RangeCheckMode mode, uint16_t& result);

    // ---- erase ----
    // Erases every chip select of the chip-select list: each chip whole, or
    // sector by sector where the chip has no chip erase. progress is told
    // each chip or sector done.
    int32_t EraseAll(const EraseProgress& progress);
    int32_t EraseSector(uint32_t address);
    // What erasing one unit of EraseAll takes: the descriptor's erase time
    // (EraseDelay, in milliseconds) of a chip erased whole; 0 when unknown
    // (the units done so far then tell).
    uint64_t ExpectedEraseUnitMs() const;

    // ---- power, presence and the station's state ----
    int32_t SetCartridgePower(CartridgePower power);
    CartridgePresence Presence(Attempts attempts = Attempts::Usual);
    PowerReading MeasurePower(Attempts attempts = Attempts::Usual);
    // Resets the worst-ever power value, sets the threshold and arms the
    // low-power detection; on failure, failedStep names the step.
    int32_t ArmPowerDetection(PowerStep& failedStep);
    // Sent only when the mode changes. Any thread.
    int32_t SetMode(podlink::StationMode mode);
    // Keeps the station from falling asleep.
    int32_t KeepAlive();
    // Zeroed whenever a device is selected (diagnostics seed their sums with it).
    uint16_t StatusWord() const;

    // The station's own test calls, for the diagnostics.
    StationTestCalls& TestCalls() { return m_testCalls; }

private:
    bool QuitSignalled() const;

    CLogger* m_logger;
    StationDevice m_device;
    StationTestCalls m_testCalls{m_device};
    StationPower m_power{m_device, m_testCalls};
    StationChipSetUp m_setUp{m_device, m_power};
    StationTransfers m_transfers{m_device, m_setUp};
    StationEraser m_eraser{m_device, m_setUp, m_transfers};
    StationSearch m_search;
};
