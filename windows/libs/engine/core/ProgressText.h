#pragma once

#include "engine/core/EngineExport.h"

#include <string>

// The text of a progress-text key from the configuration ("Unknown progress
// string" when it is missing).
QV_ENGINE_API std::string ProgressText(const char* key);
