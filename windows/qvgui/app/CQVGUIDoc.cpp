#include "CQVGUIDoc.h"

#include "CEngineCaller.h"
#include "QuietErrorLine.h"
#include "ShellCallback.h"
#include "ShellCommandLine.h"

#include "engine/core/QVCommandLine.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <QTimer>

#include <cstdio>

namespace {

constexpr unsigned long kLogEndWaitMs = 20;

// The run modes whose completion ends the program with the result.
bool endsWithResult(int runMode) {
    switch (runMode) {
    case QVCommandLine::Diag:
    case QVCommandLine::Burn:
    case QVCommandLine::Save:
    case QVCommandLine::Convert:
    case QVCommandLine::Verify:
    case QVCommandLine::WebUpdate:
        return true;
    default:
        return false;
    }
}

} // namespace

CQVGUIDoc::CQVGUIDoc(QObject* parent) : QObject(parent) {
    m_completionPause.setSingleShot(true);
    connect(&m_completionPause, &QTimer::timeout, this, &CQVGUIDoc::OnCompletionPauseOver);
}

CQVGUIDoc::~CQVGUIDoc() {
    ReleaseEngine();
    if (ShellCallback* shell = ShellCallback::Instance(); shell && shell->Log() == m_log.get())
        shell->SetLog(nullptr);
    if (m_log) {
        // The engine is gone, so no late lines can come: the logging thread
        // need not wait its usual second of quiet before it ends.
        m_log->LogTask()->SetQueueWait(kLogEndWaitMs);
        m_log->Message("Application ending");
        m_log->Shutdown();
    }
    m_log.reset();
    QVCommandLine::Shutdown();
}

void CQVGUIDoc::ReleaseEngine() {
    m_engineCaller.reset();
}

void CQVGUIDoc::OnNewDocument(const std::vector<std::string>& arguments) {
    m_log = std::make_unique<CLogger>("QV2002.twx", nullptr, &ShellCallback::LogHook);
    if (ShellCallback* shell = ShellCallback::Instance())
        shell->SetLog(m_log.get());
    m_commandLineText = CommandLineParser::JoinArguments(arguments);
    m_log->Message("Starting Application");
    m_log->Message("Command Line : %s", m_commandLineText.c_str());

    // Every document starts from a fresh command-line state.
    QVCommandLine::Shutdown();
    QVCommandLine* commandLine = QVCommandLine::get();
    ShellCommandLine parsed;
    // The arguments arrive split by whoever started the program (quotes
    // already removed), so they are parsed as they are: joined and split
    // again, a name holding a double quote would change.
    if (!parsed.Parse(arguments)) {
        m_log->Message("Quorva 2002 CommandLine error");
        m_log->Message("%s", parsed.Error().c_str());
        std::fprintf(stderr, "QV2002: %s\n", parsed.Error().c_str());
    }
    parsed.Apply(*commandLine, m_log.get());
    if (commandLine->debugLevel >= 0 && commandLine->debugLevel <= 9)
        m_log->SetDebugLevel(commandLine->debugLevel);

    m_fileName = commandLine->fileName;
    m_secondFileName = commandLine->secondFileName;
    m_runMode = commandLine->runMode;
    m_plugIns = commandLine->plugIns;
    ChooseWindowMode();
}

void CQVGUIDoc::ChooseWindowMode() {
    if (m_plugIns != QVCommandLine::NoPlugin) {
        m_windowMode = ScreenPictures::PlugInScreen;
        m_autoStart = false;
        return;
    }
    m_autoStart = true;
    if (m_runMode == QVCommandLine::Dev) {
        m_windowMode = ScreenPictures::ProgressScreen;
        m_devMenus = true;
    } else if (m_runMode == QVCommandLine::Diag) {
        m_windowMode = ScreenPictures::DiagnosticsScreen;
    } else {
        m_windowMode = ScreenPictures::ProgressScreen;
    }
}

void CQVGUIDoc::SetWindowMode(int windowMode) {
    if (m_windowMode == windowMode)
        return;
    m_windowMode = windowMode;
    emit WindowModeChanged(windowMode);
}

void CQVGUIDoc::RunStartCommand() {
    if (m_started)
        return;
    m_started = true;
    m_engineCaller = std::make_unique<CEngineCaller>(m_log.get(), QVCommandLine::get(), &ShellCallback::Callback);
    if (m_commandLineText.empty()) {
        m_engineCaller->NoActionStartup();
        return;
    }
    const int runMode = m_runMode;
    if (runMode != QVCommandLine::Dev && runMode != QVCommandLine::Diag && runMode != QVCommandLine::WebUpdate)
        SetWindowMode(ScreenPictures::ProgressScreen);
    StartRequestOfRunMode();
}

void CQVGUIDoc::StartRequestOfRunMode() {
    CEngineCaller& engine = *m_engineCaller;
    switch (m_runMode) {
    case QVCommandLine::Diag:
        engine.RunDiag();
        break;
    case QVCommandLine::FakeEngine:
    case QVCommandLine::ClientToQV:
        engine.RunACP(m_fileName);
        break;
    case QVCommandLine::Burn:
        engine.ZPKRestore(m_fileName);
        break;
    case QVCommandLine::Save:
        engine.ZPKSave(m_fileName);
        break;
    case QVCommandLine::Convert:
        engine.ZPKConvert(m_fileName);
        break;
    case QVCommandLine::Verify:
        engine.ZPKVerify(m_fileName);
        break;
    case QVCommandLine::ClientToFile:
        engine.RunACPDisk(m_fileName, m_secondFileName);
        break;
    case QVCommandLine::WebUpdate:
        engine.WebUpdate();
        break;
    default: // development mode starts nothing
        break;
    }
}

bool CQVGUIDoc::CancelRequest() {
    if (!m_engineCaller)
        return false;
    m_engineCaller->CancelRequest();
    return true;
}

void CQVGUIDoc::SetCommandComplete(bool complete) {
    m_commandComplete = complete;
    emit CommandCompleteChanged(complete);
}

void CQVGUIDoc::OnCommandComplete(int result) {
    SetCommandComplete(true);
    if (!endsWithResult(m_runMode))
        return;
    m_pendingResult = result;
    m_completionPause.start(m_completionDelayMs);
}

void CQVGUIDoc::OnCompletionPauseOver() {
    TakePendingExitCode();
    if (m_session != SessionState::Quitting)
        CancelRequest();
}

void CQVGUIDoc::TakePendingExitCode() {
    if (!m_pendingResult)
        return;
    m_completionPause.stop();
    m_exitCode = *m_pendingResult;
    m_pendingResult.reset();
    m_log->Message("Application exit code is %d", m_exitCode);
    // Nobody sees a quiet run's dialogs: a failure says what it was.
    if (QVCommandLine::get()->quietMode) {
        const std::string line = QuietErrorLine::Compose(m_exitCode, m_fileName);
        if (!line.empty())
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    emit ExitCodeChanged(m_exitCode);
}

void CQVGUIDoc::SetINetState(int state) {
    m_values.inetState = state;
    m_values.inetChanged = true;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetLinkState(int state) {
    m_values.linkState = state;
    m_values.linkChanged = true;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetDataDir(int direction) {
    m_values.dataDir = direction;
    m_values.directionChanged = true;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetProgressText(const std::string& text) {
    m_values.progressText = text;
    m_values.textChanged = true;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetProgress(int phase, int percent, int secondsRemaining) {
    m_values.progressPhase = phase;
    m_values.percent = percent;
    m_values.secondsRemaining = secondsRemaining;
    m_values.timeChanged = true;
    // The testing screen shows no percentage.
    if (m_windowMode != ScreenPictures::DiagnosticsScreen)
        m_values.percentChanged = true;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetAnimationFrozen(bool frozen) {
    m_values.animationFrozen = frozen;
    m_values.directionChanged = true;
    emit ViewUpdateNeeded();
}
