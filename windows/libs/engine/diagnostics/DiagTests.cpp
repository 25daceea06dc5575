/*
 * Runs the station-level diagnostics on the linker given at construction: switching and cycling
 * cartridge power, checking presence and power readings, probing the configured web address, and
 * writing the configured final image. Each method returns a status and stops at its first failure;
 * station failures pass through unchanged. The helpers Pages, ChipSize and PageAt look up the
 * flash descriptor's sector list for the chip select last given to SetChipSelect, and the memory
 * tests build on them. Progress goes through the host, whose SetMinor result is also the stop
 * signal, so a requested stop ends a loop with that status.
 */
#include "engine/diagnostics/DiagTests.h"

// The tests of the station, its power and the web, the final write, and what
// every test shares; the memory tests are in DiagTestsMemory.cpp.

#include "engine/core/EngineLog.h"
#include "engine/diagnostics/DiagPatterns.h"
#include "engine/flash/ChangeOnlyWriter.h"
#include "engine/flash/LinkerSectorStation.h"
#include "engine/images/ZPKRecordSource.h"
#include "engine/station/CLinker.h"
#include "engine/station/CartridgeLayout.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/files/FileLocation.h"
#include "utils/http/http.h"

#include <string>

namespace {

// The power cycle leaves the cartridge switched off this long, so that every
// chip really loses its supply.
constexpr unsigned long kPowerOffMs = 3000;
// Test 8 lowers the threshold of the low-power detection.
constexpr uint8_t kTestPowerThreshold = 208;

// 129 (not supported by this station) counts as done.
int32_t AcceptNotSupported(int32_t status) {
    // Any status the linker accepts becomes Success, so callers see only real failures; every
    // other status passes through as it is.
    return CLinker::Accepted(status) ? Status::Success : status;
}

} // namespace

// The write buffer starts as the page map buffer. The read buffer holds 4096 zero bytes, and no
// single read of the memory tests asks for more than that.
DiagTests::DiagTests(CLinker& linker, DiagTestHost& host, WebUse web, FinalWrite finalWrite)
    : m_linker(linker),
      m_host(host),
      m_web(web),
      m_finalWrite(finalWrite),
      m_writeBuffer(DiagPatterns::PageMapBuffer()),
      m_readBuffer(4096, 0) {}

// Null when the linker has no descriptor or the descriptor has no sector list for the current chip
// select, so every caller must check.
const FlashSectorList* DiagTests::Pages() const {
    const FlashDescriptor* descriptor = m_linker.Descriptor();
    return descriptor != nullptr ? descriptor->FindSectorList(m_chipSelect) : nullptr;
}

// Zero when no sector list is found for the chip select.
uint32_t DiagTests::ChipSize() const {
    const FlashSectorList* pages = Pages();
    return pages != nullptr ? m_linker.Descriptor()->ChipSelectSize(*pages) : 0;
}

// Linear search in list order. The test uses address - start < size instead of address < start +
// size, so a page that ends at the top of the 32-bit range cannot overflow. Example: page
// {0x10000, 0x10000} holds 0x1FFFF (offset 0xFFFF) but not 0x20000 (offset 0x10000). When no page
// holds the address this returns null and leaves index untouched.
const FlashSector* DiagTests::PageAt(uint32_t address, int* index) const {
    const FlashSectorList* pages = Pages();
    if (pages == nullptr) {
        return nullptr;
    }
    for (size_t page = 0; page < pages->sectors.size(); ++page) {
        const FlashSector& sector = pages->sectors[page];
        if (address >= sector.start && address - sector.start < sector.size) {
            if (index != nullptr) {
                *index = static_cast<int>(page);
            }
            return &sector;
        }
    }
    return nullptr;
}

// Only the start address is passed and not the size, so the chip's own sector geometry decides
// what is erased; CheckPageEdges relies on exactly this.
int DiagTests::ErasePage(const FlashSector& page) {
    return m_linker.EraseSector(page.start);
}

// Passes on the host's SetMinor result, so a requested stop reaches the caller as a non-Success
// status that ends its loop.
int DiagTests::Progress(uint64_t done) {
    return m_host.SetMinor(done);
}

// ---- the station and the chip select ------------------------------------------

int DiagTests::PowerOn() {
    // A station that does not support power switching still counts as powered on.
    return AcceptNotSupported(m_linker.SetCartridgePower(CLinker::CartridgePower::On));
}

// Sets up the chip select last given to SetChipSelect.
int DiagTests::InitChipSelect() {
    return m_linker.InitChipSelect(m_chipSelect);
}

// Presence comes first. A failed presence read returns the linker's status, and an absent
// cartridge returns DiagNoCartridge. The power reading is only logged: NotSupported is tolerated,
// and any other failure is returned.
int DiagTests::CheckPresenceAndPower() {
    m_host.SectionText("--- Checking ---");
    const CartridgePresence presence = m_linker.Presence();
    if (!CLinker::Accepted(presence.status)) {
        return presence.status;
    }
    if (!presence.present) {
        EngineLog::Message("Cartridge failed LinkGetPresence()!");
        return Status::DiagNoCartridge;
    }
    const PowerReading power = m_linker.MeasurePower();
    if (power.status == Status::Success) {
        EngineLog::Message(
            "Power statistics: CurrentValue: 0x%x WorstEverValue: 0x%x CurrentThreshold: 0x%x "
            "CurrentLowPowerDetectionState: 0x%x",
            power.current, power.worstEver, power.threshold, power.detectionState);
    } else if (power.status != Status::NotSupported) {
        EngineLog::Message("Cartridge failed LinkMeasurePower()!");
        return power.status;
    }
    EngineLog::Message("Cartridge present and powered!");
    return Status::Success;
}

// Uses the fixed test threshold; CyclePower later sets the linker's own threshold again.
int DiagTests::SetLowPowerThreshold() {
    return AcceptNotSupported(m_linker.TestCalls().SetLowPowerThreshold(kTestPowerThreshold));
}

// The cartridge is switched off and on again: what the pattern left must still
// be there, and the power detection is set up again.
int DiagTests::CyclePower() {
    // Each step runs only if the one before it succeeded. The off period waits through the host,
    // so a stop request during it ends the cycle with the stop status.
    int32_t status = AcceptNotSupported(m_linker.SetCartridgePower(CLinker::CartridgePower::Off));
    if (status == Status::Success) {
        status = m_host.Wait(kPowerOffMs);
    }
    if (status == Status::Success) {
        status = AcceptNotSupported(m_linker.SetCartridgePower(CLinker::CartridgePower::On));
    }
    if (status == Status::Success) {
        // The chip select is set up again once power is back and before the pattern is read.
        status = m_linker.InitChipSelect(m_chipSelect);
    }
    if (status == Status::Success) {
        // VerifyPattern compares with m_pattern, so WritePattern must have run earlier on this
        // object with the same chip select.
        status = VerifyPattern();
    }
    if (status != Status::Success) {
        return status;
    }
    // Only after a good verify is detection set up for normal running: the linker's threshold, a
    // cleared worst-ever reading, then the detection state. Each step is tolerated on stations
    // that do not support it.
    const uint8_t threshold = CLinker::PowerThreshold();
    EngineLog::Message("Setting power detect threshold to 0x%x", threshold);
    status = AcceptNotSupported(m_linker.TestCalls().SetLowPowerThreshold(threshold));
    if (status == Status::Success) {
        status = AcceptNotSupported(m_linker.TestCalls().ResetWorstEverPower());
    }
    if (status == Status::Success) {
        status = AcceptNotSupported(m_linker.TestCalls().SetLowPowerDetectionState(0xFF));
    }
    return status;
}

// ---- the web --------------------------------------------------------------------

int DiagTests::CheckWebConnection() {
    // Every path returns Success, so the outcome of this test appears only in the log.
    if (m_web == WebUse::None) {
        EngineLog::Message("ZirAZI connection test skipped, running in noweb mode");
        return Status::Success;
    }
    std::string address;
    // A missing acp-diag-connection setting skips the test as well.
    if (config::main().getValue("acp-diag-connection", address) != Status::Success) {
        EngineLog::Message("No ZirAZI test configured, skipping");
        return Status::Success;
    }
    http client;
    long timeout = 0;
    // A timeout is applied only when it is configured and positive; otherwise the client keeps its
    // own default.
    if (config::main().getValue("acp-diag-timeout", timeout) == Status::Success && timeout > 0) {
        client.timeout(static_cast<unsigned long>(timeout));
    }
    // The HEAD request writes headers into a 2048-byte stack buffer, and space passes in its size.
    char headers[2048];
    uint32_t space = sizeof headers;
    const int status = client.head(address, headers, &space);
    // Only HTTP 200 counts as passed. Any other result is logged and never returned.
    if (status == 200) {
        EngineLog::Message("ZirAZI connection test to %s passed", address.c_str());
    } else {
        EngineLog::Message("ZirAZI connection test to %s failed with status code %d", address.c_str(), status);
    }
    return Status::Success;
}

// ---- the final write ------------------------------------------------------------

int DiagTests::WriteFinalImage() {
    // With no diag-final-write image configured, the configuration status is returned and the
    // final write fails.
    FileLocation image;
    int status = config::main().getDirectoryValue("diag-final-write", &image);
    if (status != Status::Success) {
        EngineLog::Message("Final write: no image is configured (diag-final-write)");
        return status;
    }
    uint64_t total = 0;
    // The first pass reads headers only, to sum record lengths into the progress total. The second
    // pass then reports bytes handed over against that total.
    status = ZPKRecordSource::ForEach(image, ZPKRecordSource::Content::HeadersOnly, [&](ZPKRecord& record) {
        total += record.length;
        return ZPKRecordSource::Next::Continue;
    });
    if (status != Status::Success) {
        EngineLog::Message("Final write: cannot read %s (%d)", image.Path().c_str(), status);
        return status;
    }
    m_host.SetMinorTotal(total);
    // Each chunk goes to the chip select whose window holds it, at its offset
    // in that chip, and every written stretch is checked against the
    // station's checksum; by what changed, sectors that hold the image
    // already are left alone.
    LinkerSectorStation station(m_linker);
    ChangeOnlyWriter changes(station, CartridgeLayout::Of(m_linker).chips);
    bool changeOnly = false;
    // In change-only mode, a Begin that returns NotSupported falls back to programming every
    // record; any other failure ends the write before any record is sent.
    if (m_finalWrite == FinalWrite::ChangeOnly) {
        status = changes.Begin();
        if (status != Status::Success && status != Status::NotSupported) {
            return status;
        }
        changeOnly = status == Status::Success;
    }
    uint64_t handed = 0;
    int written = Status::Success;
    // written keeps the last per-record status, and a non-Success value makes the callback return
    // Stop. That is why written is checked separately from the status ForEach returns.
    status = ZPKRecordSource::ForEach(image, ZPKRecordSource::Content::WithData, [&](ZPKRecord& record) {
        const Ref<SharedBytes> data = record.data();
        // Change-only writes go through Put with a raw pointer and size; otherwise the station
        // programs the record's shared data directly.
        written = changeOnly ? changes.Put(record.address, data->data(), data->size())
                             : station.Program(record.address, data);
        handed += record.length;
        if (written == Status::Success) {
            written = Progress(handed);
        }
        return written == Status::Success ? ZPKRecordSource::Next::Continue : ZPKRecordSource::Next::Stop;
    });
    // Finish runs only in change-only mode and only after every record succeeded. CheckPoint then
    // runs for either mode.
    if (status == Status::Success && written == Status::Success && changeOnly) {
        written = changes.Finish();
    }
    if (status == Status::Success && written == Status::Success) {
        written = station.CheckPoint();
    }
    // A failure from reading the image wins over a write failure.
    return status != Status::Success ? status : written;
}
