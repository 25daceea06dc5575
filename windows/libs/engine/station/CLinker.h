#pragma once

#include "engine/core/EngineExport.h"
#include "engine/station/FlashDiscovery.h"
#include "engine/station/LinkerForwarder.h"

#include "podlink/LinkerTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CLogger;
class CThreadingObject;
class EngineCallback;

// The engine's station connection: a LinkerDLLBase that owns the device of
// the station kind it found and adds the engine's rules on top of it.
//
// It finds the station (USB first, then the serial kinds in the order the
// settings "Linker", "CommPort" and the baud keys suggest), tests a serial
// line with an echo, prepares each chip select (versions, chip discovery, the
// chip's command sequences, power detection), keeps reads and writes within
// the station's 4096-byte blocks, refuses transfers outside the chip, and
// erases a cartridge by chip, sector by sector, or by filling its RAM.
//
// One thread uses a CLinker: the thread of the task that owns it. The one
// exception is LinkSetMode, which the flash task's owner may call for the
// check-point mode.
class QV_ENGINE_API CLinker : public LinkerForwarder {
public:
    // Makes the device of a linker type (podlink::LinkerKind); null for any
    // other type. LinkerDLLBase::Create is the real one.
    using DeviceFactory = std::function<std::unique_ptr<LinkerDLLBase>(int linkerType, CLogger* logger)>;
    // Receives (done, total) while EraseAll works.
    using EraseProgress = std::function<void(uint32_t done, uint32_t total)>;

    enum class KeepCartridge { No, Yes };

    // The working set of command sequences, in the order the linker keeps them.
    enum LinkerSequence : int {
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
        kLinkerSequenceCount
    };

    // The power detection steps, in order; which one failed.
    enum class PowerStep { None, ResetWorstEver, Threshold, DetectionReset, DetectionArmed };

    static constexpr uint8_t kDefaultPowerThreshold = 0xE5;
    static constexpr int kNoChipSelect = -1;

    explicit CLinker(CLogger* logger);
    CLinker(CLogger* logger, DeviceFactory factory);
    ~CLinker() override;
    CLinker(const CLinker&) = delete;
    CLinker& operator=(const CLinker&) = delete;

    // Finds the station and opens it. task is the calling thread (a shutdown
    // request ends the search with 240); callback receives the search's
    // progress texts (may be null). 110, 164 no cartridge, 220 no station,
    // 216 no station but a serial port the user may not open, 240, or the
    // device's failure.
    int32_t Connect(CThreadingObject* task, EngineCallback* callback);
    // One attempt on one linker type.
    int32_t TryLinker(int type);
    // Versions, chip discovery, the chip's sequences, power detection.
    int32_t InitChipSelect(uint16_t chipSelect);
    // Loads the chip select's sequences into the station and activates them.
    int32_t SelectChipSelect(uint16_t chipSelect);
    // Erases every chip select of the chip-select list: each chip whole, or
    // sector by sector where the chip has no chip erase. progress is told
    // each chip or sector done.
    int32_t EraseAll(const EraseProgress& progress);
    // What erasing one unit of EraseAll takes: the descriptor's erase time
    // (EraseDelay, in milliseconds) of a chip erased whole; 0 when unknown
    // (the units done so far then tell).
    uint64_t ExpectedEraseUnitMs() const;
    // Ends the connection. Unless the cartridge is kept (it is gone or failed
    // its check), the station is reset, set idle and the cartridge switched
    // off first; not while the program is quitting.
    void Close(KeepCartridge keep);
    // Resets the worst-ever power value, sets the threshold and arms the
    // low-power detection; on failure, failedStep names the step.
    int32_t ArmPowerDetection(PowerStep& failedStep);
    // "PowerThreshold", or 0xE5 when it is absent or 0.
    static uint8_t PowerThreshold();
    // A status the linker goes on after: success, or not supported by this station.
    static bool Accepted(int32_t status);

    // Puts a descriptor in use as discovery does, with its chip-select list.
    void UseDescriptor(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects,
                       const FlashIdentification& identification = {});

    bool IsOpen() const { return m_open; }
    // Zeroed whenever a device is selected (diagnostics seed their sums with it).
    uint16_t StatusWord() const { return m_statusWord; }
    int CurrentChipSelect() const { return m_currentChipSelect; }
    const std::vector<uint16_t>& ChipSelects() const { return m_chipSelects; }
    const FlashDescriptor* Descriptor() const { return m_descriptor.get(); }
    const FlashIdentification& Identification() const { return m_identification; }
    // The size of the active chip select's chip (0 without one).
    uint32_t ChipSize() const;

    // Range-checked; cut at the station's 4096-byte blocks.
    int32_t LinkRead(uint32_t address, uint32_t length, uint8_t* buffer) override;
    int32_t LinkWrite(uint32_t address, uint32_t length, const uint8_t* data) override;
    int32_t LinkRangeCheck(uint32_t address, uint32_t length, uint8_t mode, uint16_t* result) override;
    // 129 when the chip has no chip erase.
    int32_t LinkEraseChip() override;
    // A RAM's sector is erased by filling it.
    int32_t LinkEraseSector(uint32_t address) override;
    // Sent only when the mode changes.
    int32_t LinkSetMode(uint8_t mode) override;
    // A reset may put the station back in its first mode: the next mode is
    // sent whatever was sent before.
    int32_t LinkReset() override;
    int32_t CommClose() override;

private:
    // The station's block: transfers never cross a multiple of it.
    static constexpr uint32_t kBlock = podlink::kMaxTransfer;

    // A numeric setting, 0 when it is missing.
    static long SettingOrZero(const char* key);
    int32_t SearchStation(CThreadingObject* task, EngineCallback* callback);
    int32_t SerialSetUp();
    int32_t StoreSerialSettings(int32_t port);
    int32_t EchoTest();
    int32_t ReportVersion();
    int32_t ReportDeviceInformation();
    int32_t LoadDescriptor(uint16_t chipSelect);
    int32_t LoadSequence(uint8_t slot, LinkerSequence sequence, uint16_t chipSelect);
    int32_t EraseChipSelectsWhole(const EraseProgress& progress);
    int32_t EraseSectorBySector(const EraseProgress& progress);
    int32_t FillSector(uint32_t address, uint8_t fill);
    int32_t ReadPiece(uint32_t address, uint32_t length, uint8_t* buffer);
    int32_t CheckRange(uint32_t address, uint32_t length) const;
    bool HasStrobes(LinkerSequence sequence) const;
    int32_t FillRamValue() const;
    bool QuitSignalled() const;
    void Release();

    std::vector<uint16_t> m_chipSelects;
    CLogger* m_logger;
    std::atomic<bool> m_open{false};
    int m_currentChipSelect = kNoChipSelect;
    uint16_t m_statusWord = 0;
    std::unique_ptr<FlashDescriptor> m_descriptor;
    std::array<CMD_ADDR_SEQUENCE_INFO, kLinkerSequenceCount> m_sequences{};
    const FlashSequenceList* m_sequenceList = nullptr;
    FlashIdentification m_identification{};
    // The last mode sent, so that every transfer does not cost a request.
    std::atomic<int> m_modeSent{-1};
    DeviceFactory m_factory;
};
