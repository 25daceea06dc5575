#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/WebUse.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CLinker;
struct FlashSector;
struct FlashSectorList;

// What the diagnostics' tests need from the task that runs them: the
// progress of the running test, section texts, and waits that a shutdown
// cuts short.
class DiagTestHost {
public:
    // The running test's units of work: all of them, and how many are done.
    // SetMinor reports the progress and returns 240 once the run is asked to
    // stop (the test then ends with 240), else 110.
    virtual void SetMinorTotal(uint64_t total) = 0;
    virtual int SetMinor(uint64_t done) = 0;
    // A text such as "--- Erasing ---", shown only when the owner asked for
    // section texts.
    virtual void SectionText(const char* text) = 0;
    // Waits milliseconds: 110, or 240 as soon as the run is asked to stop.
    virtual int Wait(unsigned long milliseconds) = 0;
    // True once the run is asked to stop.
    virtual bool StopRequested() = 0;

protected:
    ~DiagTestHost() = default;
};

// The diagnostics' tests of the station and of one chip select of the
// cartridge, on the diagnostics' own linker. Each returns 110 or the status
// that names what failed (the diagnostics' numbers in the error catalogue, 128
// to 174), or the station's own failure; 240 when the run was asked to stop.
// Addresses are chip-relative; the pages are the sectors of the flash
// descriptor's sector list for the chip select.
//
// Used by the diagnostics thread only.
class QV_ENGINE_API DiagTests {
public:
    // The segment boundary test: overlaps only, or also erasing and writing
    // across each boundary.
    enum class BoundaryChecks { OverlapsOnly, Full };

    // How the final write puts its image on: by what changed, or every byte
    // (the cartridge was erased just before).
    enum class FinalWrite { ChangeOnly, Full };

    // Without the web (webless mode) the connection test is skipped.
    DiagTests(CLinker& linker, DiagTestHost& host, WebUse web, FinalWrite finalWrite = FinalWrite::ChangeOnly);

    void SetChipSelect(uint16_t chipSelect) { m_chipSelect = chipSelect; }

    // The station and the chip select.
    int PowerOn();
    int InitChipSelect();
    int CheckPresenceAndPower();
    int SetLowPowerThreshold();
    int CyclePower();

    // The descriptor's pages against the chip.
    int CheckSegmentBoundaries(BoundaryChecks checks);

    // Address and data lines.
    int WritePattern(uint8_t key);
    int VerifyPattern();
    int CheckRandomBlock();
    int CheckDataBus();
    int CheckAddressBus();

    // Erasing, programming and reading whole pages and blocks.
    int ErasePageZero();
    int EraseAll();
    int VerifyBlank();
    int CheckPageMap();
    int WriteAndVerifyBlocks();

    // The web server's reachability; never fails.
    int CheckWebConnection();
    // Writes the image the settings name ("diag-final-write").
    int WriteFinalImage();

private:
    enum class BlockRound { WriteAndRead, ReadAgain };

    // A page of the sector list holding the address.
    const FlashSector* PageAt(uint32_t address, int* index = nullptr) const;
    const FlashSectorList* Pages() const;
    uint32_t ChipSize() const;
    int ErasePage(const FlashSector& page);
    int Progress(uint64_t done);
    int CheckPageEdges(const FlashSectorList& pages, size_t page, uint64_t& done);
    int VerifyPatternAt(uint32_t address, bool firstPhase, size_t index);
    int VerifyBlocks(BlockRound round, uint64_t& done);

    CLinker& m_linker;
    DiagTestHost& m_host;
    const WebUse m_web;
    const FinalWrite m_finalWrite;
    uint16_t m_chipSelect = 5;
    // Process-wide in the station's own diagnostics: the last pattern written
    // (what the verify compares with), the page map buffer and a read buffer.
    std::array<uint8_t, 255> m_pattern{};
    std::vector<uint8_t> m_writeBuffer;
    std::vector<uint8_t> m_readBuffer;
};
