#pragma once

#include "engine/core/EngineExport.h"

class CLogger;
class Clock;
class EngineCallback;
class FileLocation;
class QVCommandLine;

// The face of the engine library to the program. The program creates exactly
// one, hands it the shared log, the command line and its callback (which it
// keeps alive until the engine is destroyed), and drives it with requests
// that all return at once; the work runs on the engine's threads and reports
// back through the callback.
//
// All requests are meant for the program's main thread.
class QV_ENGINE_API CEngine {
public:
    CEngine(CLogger* log, QVCommandLine* commandLine, EngineCallback& callback);
    // The same with the clock that the engine's timing rules use.
    CEngine(CLogger* log, QVCommandLine* commandLine, EngineCallback& callback, Clock& clock);
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    void RunACP(const FileLocation& contentScript);
    void RunACPDisk(const FileLocation& contentScript, const FileLocation& outputFile);
    void ZPKRestore(const FileLocation& image);
    void ZPKSave(const FileLocation& image);
    void ZPKVerify(const FileLocation& image);
    void ZPKConvert(const FileLocation& image);
    void RunDiag();
    void WebUpdate();
    void GoToURL(const char* url);
    void NoActionStartup();
    // Stops everything on a thread of its own, then sends DoQuit.
    void QuitAppReq();
    // Sends the text when forced or in development mode.
    void SetProgressText(const char* text, bool force);
    // Unpacks the help document into a temporary file.
    int getDevHelpFile(FileLocation* out);

private:
    struct Private;
    Private* m_private;
};
