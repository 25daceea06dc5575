#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/EngineTask.h"
#include "engine/core/RefCounted.h"

class Clock;
class FileLocation;

// The parts of the engine that live in the layers above core/, as the engine
// object gets them: core/ declares them and content/EngineParts.cpp, the one
// file that sees every layer, makes them. The include arrows so stay one way
// (content/ -> cartridge/ -> core/).
namespace EngineParts {

// The engine task with its cartridge services and every worker of the build.
QV_ENGINE_API Ref<EngineTask> MakeTask(Ref<EngineReporter> callback, Clock& clock);

// Unpacks the help document into a temporary file (see HelpPackage::unpack).
QV_ENGINE_API int UnpackHelp(FileLocation* out);

} // namespace EngineParts
