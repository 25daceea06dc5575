#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/WebUse.h"
#include "engine/diagnostics/CDiagTask.h"
#include "engine/diagnostics/DiagMode.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/operations/QVCommandLine.h"
#include "engine/station/StationSettings.h"

#include <cstdint>
#include <string>
#include <vector>

// What the user asked for, read once from the command line when the engine
// is made and never changed afterwards. The engine object and its task hand
// each part of the engine the values it needs from it; nothing below them
// reads the command line.
class QV_ENGINE_API EngineRequest {
public:
    explicit EngineRequest(const QVCommandLine& commandLine);

    // Development mode: nothing starts by itself and every progress text is
    // shown.
    bool DevelopmentMode() const;

    // The values each part of the engine takes from the request (and the
    // settings that go with them: "change-only-write", "verify-by-checksums").
    EngineReporter::Mode ReporterMode() const;
    WebUse Web() const;
    StationSettings Station() const;
    CartridgeServices::Settings Cartridge() const;
    CDiagTask::Settings Diagnostics() const;

    const QVCommandLine::RunMode runMode;
    const DiagMode diagMode;
    const QVCommandLine::PlugInSet plugIns;
    // The chip selects named, primary first (none when none was named), and
    // the primary: the first named, else 5.
    const std::vector<int32_t> chipSelects;
    const int32_t primaryChipSelect;
    const bool quietMode;
    const bool engineeringMode;
    const bool weblessMode;
    const int32_t debugLevel;
    const std::string fileName;
    const std::string secondFileName;
};
