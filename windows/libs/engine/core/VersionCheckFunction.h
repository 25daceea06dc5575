#pragma once

#include <functional>

class EngineReporter;

// The version check as the layers below content/ reach it (the engine task
// before each web session, diagnostics before their tests): true means stop,
// because the user went to get a newer version or the newer version is
// required. force runs the check even when its interval has not passed;
// stopRequested (the calling thread's stop request) lets a check that waits
// for the server end at once.
// content/EngineParts.cpp supplies it; without one there is no check.
using VersionCheckFunction =
    std::function<bool(EngineReporter& callback, bool force, const std::function<bool()>& stopRequested)>;
