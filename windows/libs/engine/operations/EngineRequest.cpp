/*
 * Copies the command line's values into the request's const fields once and derives from them the
 * settings each part of the engine takes. The two configuration settings are read again from the
 * main configuration on every Cartridge or Diagnostics call, not stored.
 */
#include "engine/operations/EngineRequest.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

namespace {

// A setting that is on unless it says 0 (or off when absent, given false).
bool Setting(const char* key, bool absent) {
    long value = 0;
    // A value that reads as 0 gives false and any other number gives true. A missing value, or one
    // that fails to read as a number, gives absent: with true for "change-only-write", a missing
    // key still means on.
    return config::main().getValue(key, value) == Status::Success ? value != 0 : absent;
}

} // namespace

EngineRequest::EngineRequest(const QVCommandLine& commandLine)
    : runMode(commandLine.runMode),
      diagMode(commandLine.diagMode),
      plugIns(commandLine.plugIns),
      chipSelects(commandLine.chipSelects, commandLine.chipSelects + commandLine.chipSelectCount),
      primaryChipSelect(commandLine.PrimaryChipSelect()),
      quietMode(commandLine.quietMode),
      engineeringMode(commandLine.engineeringMode),
      weblessMode(commandLine.weblessMode),
      debugLevel(commandLine.debugLevel),
      fileName(commandLine.fileName),
      secondFileName(commandLine.secondFileName) {}

bool EngineRequest::DevelopmentMode() const {
    return runMode == QVCommandLine::Dev;
}

EngineReporter::Mode EngineRequest::ReporterMode() const {
    return quietMode ? EngineReporter::Mode::Quiet : EngineReporter::Mode::Interactive;
}

WebUse EngineRequest::Web() const {
    return weblessMode ? WebUse::None : WebUse::Allowed;
}

StationSettings EngineRequest::Station() const {
    // Engineering mode lowers the least release accepted from Candidate to Engineering.
    return {primaryChipSelect,
            engineeringMode ? FlashDiscovery::LeastRelease::Engineering : FlashDiscovery::LeastRelease::Candidate};
}

CartridgeServices::Settings EngineRequest::Cartridge() const {
    // The values are given in the order of the Settings fields, so they must follow any change to
    // that order.
    return {quietMode,
            DevelopmentMode(),
            chipSelects,
            Station(),
            Setting("change-only-write", true),
            Setting("verify-by-checksums", false)};
}

CDiagTask::Settings EngineRequest::Diagnostics() const {
    return {diagMode, Station(), Web(), Setting("change-only-write", true)};
}
