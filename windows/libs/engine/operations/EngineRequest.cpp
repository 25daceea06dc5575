#include "engine/operations/EngineRequest.h"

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
    return {primaryChipSelect,
            engineeringMode ? FlashDiscovery::LeastRelease::Engineering : FlashDiscovery::LeastRelease::Candidate};
}

CartridgeServices::Settings EngineRequest::Cartridge() const {
    return {quietMode, DevelopmentMode(), chipSelects, Station()};
}

CDiagTask::Settings EngineRequest::Diagnostics() const {
    return {diagMode, Station(), Web()};
}
