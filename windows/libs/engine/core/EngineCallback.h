#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineMessage.h"

#include <string>

// What the engine tells and asks the program. The program implements it and
// hands it to CEngine, and keeps it alive until the engine is destroyed.
//
// Any engine thread calls it (the engine task, the workers, the flash work
// queue, the diagnostics, the fake engine, the quit thread), and so does the
// program's main thread inside some CEngine requests. The engine's own rules
// come first (EngineReporter): in quiet mode no question gets here, the
// texts are looked up, and progress is throttled; what arrives is meant to
// be shown.
//
// The questions return once the user has answered: 1 for the confirming
// button (retry, for an error), 0 for the cancelling one, and -1 when nobody
// answered (no window, or the program is ending), which the engine never
// takes as yes. The engine waits for Progress and SetProgressText to return
// before it goes on; the other reports may return at once.
class QV_ENGINE_API EngineCallback {
public:
    // The internet states the program shows (SetINetState).
    static constexpr int kInternetIdle = 0;
    static constexpr int kInternetBusy = 3;

    virtual ~EngineCallback() = default;

    virtual int ErrorReportScreen(const ErrorReportParams& report) = 0;
    virtual int SuccessScreen(const DialogParams& dialog) = 0;
    virtual int ConfirmScreen(const DialogParams& dialog) = 0;
    virtual void SetLinkState(int state) = 0;
    virtual void SetINetState(int state) = 0;
    virtual void SetDataDir(int direction) = 0;
    virtual void Progress(const ProgressParams& progress) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    // The engine has stopped: the program may end.
    virtual void DoQuit() = 0;
    // An image operation, diagnostics or the update check ended with result.
    virtual void CommandComplete(int result) = 0;
    virtual void CreateShortCut(const std::string& path) = 0;
    virtual void RemoveShortCut() = 0;
};
