/*
 * Forwards each shell request to the single owned CEngine, logging most requests first and turning
 * path strings into locations with FileManager::makeLocation. Cancellation first passes through
 * ShellCallback's BeginCancel, which can stop the quit request before it reaches the engine. The
 * destructor cancels before it frees the engine.
 */
#include "CEngineCaller.h"

#include "ShellCallback.h"

#include "engine/operations/CEngine.h"
#include "utils/files/FileLocation.h"
#include "utils/files/FileManager.h"
#include "utils/log/CLogger.h"

CEngineCaller::CEngineCaller(CLogger* log, QVCommandLine* commandLine, EngineCallback& callback)
    : m_log(log), m_engine(std::make_unique<CEngine>(log, commandLine, callback)) {}

CEngineCaller::~CEngineCaller() {
    // The engine is asked to quit while it still exists, and only then is it destroyed.
    CancelRequest();
    m_engine.reset();
}

void CEngineCaller::RunACP(const std::string& script) {
    m_log->Message("Caller - RunACP Request<%s>", script.c_str());
    m_engine->RunACP(FileManager::makeLocation(script));
}

void CEngineCaller::RunACPDisk(const std::string& script, const std::string& outputFile) {
    m_log->Message("Caller - RunACPDisk Request <%s> -> <%s>", script.c_str(), outputFile.c_str());
    m_engine->RunACPDisk(FileManager::makeLocation(script), FileManager::makeLocation(outputFile));
}

void CEngineCaller::ZPKRestore(const std::string& image) {
    m_log->Message("Caller - ZPK Restore <%s>", image.c_str());
    m_engine->ZPKRestore(FileManager::makeLocation(image));
}

void CEngineCaller::ZPKSave(const std::string& image) {
    m_log->Message("Caller - ZPK Save <%s>", image.c_str());
    m_engine->ZPKSave(FileManager::makeLocation(image));
}

void CEngineCaller::ZPKConvert(const std::string& image) {
    m_log->Message("Caller - ZPK Convert <%s>", image.c_str());
    m_engine->ZPKConvert(FileManager::makeLocation(image));
}

void CEngineCaller::ZPKVerify(const std::string& image) {
    m_log->Message("Caller - ZPK Verify <%s>", image.c_str());
    m_engine->ZPKVerify(FileManager::makeLocation(image));
}

void CEngineCaller::RunDiag() {
    m_log->Message("Caller - RunDiag Request");
    m_engine->RunDiag();
}

void CEngineCaller::GoToURL(const std::string& url) {
    m_log->Message("Caller - goto url request <%s>", url.c_str());
    // The engine takes the address as a C string pointing into url, so it is valid only during
    // this call.
    m_engine->GoToURL(url.c_str());
}

int CEngineCaller::getDevHelpFile(FileLocation* out) {
    // The engine's status code is returned unchanged; CMainFrame compares it with Status::Success.
    return m_engine->getDevHelpFile(out);
}

void CEngineCaller::NoActionStartup() {
    m_engine->NoActionStartup();
}

void CEngineCaller::WebUpdate() {
    m_engine->WebUpdate();
}

void CEngineCaller::CancelRequest() {
    m_log->Message("Caller - Cancel Request");
    ShellCallback* shell = ShellCallback::Instance();
    // With no ShellCallback instance the quit goes straight to the engine. With one, a false
    // BeginCancel ends the request here.
    if (shell && !shell->BeginCancel())
        return;
    m_engine->QuitAppReq();
}
