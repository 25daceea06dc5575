#pragma once

#include <memory>
#include <string>

class CEngine;
class CLogger;
class EngineCallback;
class FileLocation;
class QVCommandLine;

// The shell's proxy of the engine: owns the one CEngine, logs every request
// before it makes it, and turns file names into locations. Window thread.
class CEngineCaller {
public:
    // The callback outlives the engine (it is the program's ShellCallback).
    CEngineCaller(CLogger* log, QVCommandLine* commandLine, EngineCallback& callback);
    // Makes the cancel request, then destroys the engine (which waits for
    // its threads while the window's messages keep flowing).
    ~CEngineCaller();
    CEngineCaller(const CEngineCaller&) = delete;
    CEngineCaller& operator=(const CEngineCaller&) = delete;

    void RunACP(const std::string& script);
    void RunACPDisk(const std::string& script, const std::string& outputFile);
    void ZPKRestore(const std::string& image);
    void ZPKSave(const std::string& image);
    void ZPKConvert(const std::string& image);
    void ZPKVerify(const std::string& image);
    void RunDiag();
    void GoToURL(const std::string& url);
    int getDevHelpFile(FileLocation* out);
    void NoActionStartup();
    void WebUpdate();
    // Asks the engine to quit, once: nothing happens once a quit was asked
    // for or the engine has sent DoQuit.
    void CancelRequest();

private:
    CLogger* m_log;
    std::unique_ptr<CEngine> m_engine;
};
