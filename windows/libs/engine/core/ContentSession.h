#pragma once

#include "engine/core/EngineExport.h"

class ContentScript;
class FileLocation;

// One web content session as the engine task runs it on its own thread, once
// per pass of its loop: what the content script asks for, onto the cartridge
// or into a file. The session of this build (WebContentSession in content/)
// comes from the worker factory, so that the task knows none of it.
class QV_ENGINE_API ContentSession {
public:
    virtual ~ContentSession() = default;

    // Runs the session on the calling thread and returns its result: 110, 240
    // when a shutdown stopped it, or the error number.
    virtual int run(const ContentScript& script, bool toCartridge, const FileLocation& outputFile) = 0;
};
