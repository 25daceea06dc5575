/*
 * Holds the state between the program's command line, the engine proxy and the view. OnNewDocument
 * makes the log and the command-line state, and must come before the other steps, since they all
 * write to that log. RunStartCommand makes the engine proxy once, and StartRequest picks the
 * engine call for a run mode. When a command completes, OnCommandComplete keeps the result through
 * a single-shot pause; TakePendingExitCode then turns it into the exit code, and for most modes
 * the engine is asked to quit. The view's setters store values with changed flags and emit
 * ViewUpdateNeeded; the view clears the flags once it has drawn them.
 */
#include "CQVGUIDoc.h"

#include "CEngineCaller.h"
#include "QuietErrorLine.h"
#include "ShellCallback.h"
#include "ShellCommandLine.h"

#include "utils/errors/Status.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <QTimer>

#include <cstdio>

namespace {

constexpr unsigned long kLogEndWaitMs = 20;

// The run modes whose completion ends the program with the result. A web
// content session's result is the exit code too, so that a script can tell
// a failed session from a good one.
bool endsWithResult(QVCommandLine::RunMode runMode) {
    // Dev and FakeEngine fall to the default case: their completion sets no exit code, and a
    // development window stays open for more commands.
    switch (runMode) {
    case QVCommandLine::Diag:
    case QVCommandLine::Burn:
    case QVCommandLine::Save:
    case QVCommandLine::Convert:
    case QVCommandLine::Verify:
    case QVCommandLine::WebUpdate:
    case QVCommandLine::ClientToQV:
    case QVCommandLine::ClientToFile:
        return true;
    default:
        return false;
    }
}

// A web content session asks for the quit itself once it has completed.
bool quitsByItself(QVCommandLine::RunMode runMode) {
    return runMode == QVCommandLine::ClientToQV || runMode == QVCommandLine::ClientToFile;
}

} // namespace

// The timer is single-shot, so each completion fires it once; a second start() within the pause
// restarts it.
CQVGUIDoc::CQVGUIDoc(QObject* parent) : QObject(parent) {
    m_completionPause.setSingleShot(true);
    connect(&m_completionPause, &QTimer::timeout, this, &CQVGUIDoc::OnCompletionPauseOver);
}

CQVGUIDoc::~CQVGUIDoc() {
    // The engine proxy was made with a pointer to this log, so it goes before the log does.
    ReleaseEngine();
    // The shell's log is cleared only when it is this document's, so the shell is not left
    // pointing at a log that is about to be destroyed; a log set elsewhere is left alone.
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
}

void CQVGUIDoc::ReleaseEngine() {
    m_engineCaller.reset();
}

void CQVGUIDoc::OnNewDocument(const ShellCommandLine& commandLine) {
    // Every later method writes to m_log, so this step comes before RunStartCommand, ReadRequest
    // and RunRequest.
    m_log = std::make_unique<CLogger>("QV2002.twx", nullptr, &ShellCallback::LogHook);
    if (ShellCallback* shell = ShellCallback::Instance())
        shell->SetLog(m_log.get());
    // Empty when the program got no arguments; RunStartCommand and Activity use that to tell a
    // start-page run apart.
    m_commandLineText = CommandLineParser::JoinArguments(commandLine.Arguments());
    m_log->Message("Starting Application");
    m_log->Message("Command Line : %s", m_commandLineText.c_str());
    // A parse error is logged and printed, but the document goes on: Apply still runs on the same
    // parsed command line.
    if (!commandLine.Parsed()) {
        m_log->Message("Quorva 2002 CommandLine error");
        m_log->Message("%s", commandLine.Error().c_str());
        std::fprintf(stderr, "QV2002: %s\n", commandLine.Error().c_str());
    }
    // Every document starts from a fresh command-line state.
    m_commandLine = QVCommandLine();
    commandLine.Apply(m_commandLine, m_log.get());
    TakeCommandLineState();
}

void CQVGUIDoc::TakeCommandLineState() {
    // Only levels 0 to 9 are applied; any other value leaves the log's level as it was.
    if (m_commandLine.debugLevel >= 0 && m_commandLine.debugLevel <= 9)
        m_log->SetDebugLevel(m_commandLine.debugLevel);
    m_fileName = m_commandLine.fileName;
    m_secondFileName = m_commandLine.secondFileName;
    m_runMode = m_commandLine.runMode;
    // Until another request is made, Activity names the work of the start's own run mode.
    m_requestMode = m_runMode;
    m_plugIns = m_commandLine.plugIns;
    ChooseWindowMode();
}

void CQVGUIDoc::ChooseWindowMode() {
    // A plug-in screen does not start by itself, so Activity stays empty and the program takes
    // handed-over requests.
    if (m_plugIns != QVCommandLine::NoPlugin) {
        SetWindowMode(ScreenPictures::PlugInScreen);
        m_autoStart = false;
        return;
    }
    m_autoStart = true;
    if (m_runMode == QVCommandLine::Dev) {
        SetWindowMode(ScreenPictures::ProgressScreen);
        m_devMenus = true;
    } else if (m_runMode == QVCommandLine::Diag) {
        SetWindowMode(ScreenPictures::DiagnosticsScreen);
    } else {
        SetWindowMode(ScreenPictures::ProgressScreen);
    }
}

void CQVGUIDoc::SetWindowMode(int windowMode) {
    // The signal fires only on a real change, so the view does not redo a mode it already shows.
    if (m_windowMode == windowMode)
        return;
    m_windowMode = windowMode;
    emit WindowModeChanged(windowMode);
}

void CQVGUIDoc::RunStartCommand() {
    // A second call does nothing, so the engine proxy is made only once per run.
    if (m_started)
        return;
    m_started = true;
    m_engineCaller = std::make_unique<CEngineCaller>(m_log.get(), &m_commandLine, *ShellCallback::Instance());
    // With no arguments the engine only shows its start page, and no request is made.
    if (m_commandLineText.empty()) {
        m_engineCaller->NoActionStartup();
        return;
    }
    const QVCommandLine::RunMode runMode = m_runMode;
    // Dev, Diag and WebUpdate keep the screen that ChooseWindowMode picked; every other mode shows
    // the progress screen.
    if (runMode != QVCommandLine::Dev && runMode != QVCommandLine::Diag && runMode != QVCommandLine::WebUpdate)
        SetWindowMode(ScreenPictures::ProgressScreen);
    StartRequest(m_runMode, m_fileName, m_secondFileName);
}

void CQVGUIDoc::StartRequest(QVCommandLine::RunMode runMode, const std::string& fileName,
                             const std::string& secondFileName) {
    // Recorded first, so Activity names this request from the moment it starts.
    m_requestMode = runMode;
    CEngineCaller& engine = *m_engineCaller;
    switch (runMode) {
    case QVCommandLine::Diag:
        engine.RunDiag();
        break;
    // Both modes go through RunACP with the one file name; ClientToFile is the only mode that
    // passes the second name.
    case QVCommandLine::FakeEngine:
    case QVCommandLine::ClientToQV:
        engine.RunACP(fileName);
        break;
    case QVCommandLine::Burn:
        engine.ZPKRestore(fileName);
        break;
    case QVCommandLine::Save:
        engine.ZPKSave(fileName);
        break;
    case QVCommandLine::Convert:
        engine.ZPKConvert(fileName);
        break;
    case QVCommandLine::Verify:
        engine.ZPKVerify(fileName);
        break;
    case QVCommandLine::ClientToFile:
        engine.RunACPDisk(fileName, secondFileName);
        break;
    case QVCommandLine::WebUpdate:
        engine.WebUpdate();
        break;
    default: // development mode starts nothing
        break;
    }
}

std::unique_ptr<QVCommandLine> CQVGUIDoc::ReadRequest(const std::vector<std::string>& arguments,
                                                      const std::string& workingFolder) const {
    const ShellCommandLine parsed(arguments);
    // As at startup, a parse error is only logged; Apply still runs.
    if (!parsed.Parsed())
        m_log->Message("A second start's command line: %s", parsed.Error().c_str());
    auto request = std::make_unique<QVCommandLine>();
    parsed.Apply(*request, m_log.get());
    // A ClientToQV request without a file name counts as no work, the same as plug-in screens and
    // development mode.
    const bool work = request->plugIns == QVCommandLine::NoPlugin && request->runMode != QVCommandLine::Dev &&
                      (request->runMode != QVCommandLine::ClientToQV || !request->fileName.empty());
    if (!work)
        return nullptr;
    // The file names belong to the folder that start ran in, not to this one.
    const auto absolute = [&workingFolder](const std::string& name) {
        // With the folder /home/u, "img/a.zpk" becomes "/home/u/img/a.zpk", while "/tmp/b.zpk" and
        // an empty name are left unchanged.
        return name.empty() || name[0] == '/' ? name : workingFolder + "/" + name;
    };
    request->SetFileName(absolute(request->fileName), m_log.get());
    request->SetSecondFileName(absolute(request->secondFileName), m_log.get());
    return request;
}

namespace {

// The words for the work of a run mode after "busy with".
const char* workName(QVCommandLine::RunMode runMode) {
    switch (runMode) {
    case QVCommandLine::Diag:
        return "diagnostics";
    case QVCommandLine::FakeEngine:
        return "a demonstration";
    case QVCommandLine::Burn:
        return "a burn";
    case QVCommandLine::Save:
        return "a save";
    case QVCommandLine::Convert:
        return "a conversion";
    case QVCommandLine::Verify:
        return "a verify";
    case QVCommandLine::ClientToQV:
    case QVCommandLine::ClientToFile:
        return "a web session";
    case QVCommandLine::WebUpdate:
        return "an update check";
    default:
        return "a command";
    }
}

} // namespace

std::string CQVGUIDoc::Activity() const {
    const ShellCallback* shell = ShellCallback::Instance();
    // Ending takes priority over everything else: the user's quit, a shell that is no longer
    // running, or a stop in progress.
    if (m_session == SessionState::Quitting ||
        (shell && (shell->State() != ShellCallback::QuitState::Running || shell->Stopping())))
        return "ending";
    // Not started: "starting" when the view is about to start the work; empty (idle) for a plug-in
    // screen.
    if (!m_started)
        return m_autoStart ? "starting" : "";
    // A development window between commands is idle and takes requests.
    if (m_runMode == QVCommandLine::Dev && m_commandComplete)
        return "";
    // The result is in: the program ends in a moment.
    if (m_pendingResult || m_resultTaken)
        return "ending";
    // With no command line, the engine shows only its start page.
    if (m_commandLineText.empty())
        return "busy with its start page";
    // For example, a handed-over Burn request reads "busy with a burn".
    return std::string("busy with ") + workName(m_requestMode);
}

void CQVGUIDoc::RunRequest(const QVCommandLine& request, const std::vector<std::string>& arguments) {
    const std::string text = CommandLineParser::JoinArguments(arguments);
    m_log->Message("A second start handed over its request: %s", text.c_str());
    // ReadRequest passes only requests without plug-ins, so TakeCommandLineState turns auto start
    // on and the view starts this request as the program's own.
    if (!m_started) {
        m_commandLine = request;
        m_commandLineText = text;
        TakeCommandLineState();
        return;
    }
    // Marking the command incomplete makes Activity report busy in development mode. m_commandLine
    // stays as it is, because the engine read it when it was made; the request's own names go
    // straight to StartRequest.
    SetCommandComplete(false);
    StartRequest(request.runMode, request.fileName, request.secondFileName);
}

void CQVGUIDoc::NoteStoppedBySignal() {
    // A result that is already pending or taken stands: a burn that completed with 110 keeps 110,
    // not the signal's 240.
    if (m_pendingResult || m_resultTaken)
        return;
    m_exitCode = Status::Stopped;
    m_log->Message("Application exit code is %d", m_exitCode);
    emit ExitCodeChanged(m_exitCode);
}

bool CQVGUIDoc::CancelRequest() {
    // There is no proxy before RunStartCommand has run.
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
    // A completion that comes during the pause restarts the timer and replaces the pending result.
    m_completionPause.start(m_completionDelayMs);
}

void CQVGUIDoc::OnCompletionPauseOver() {
    TakePendingExitCode();
    // The program quits through a cancel request, unless the user is quitting already or a web
    // session will ask for the quit itself.
    if (m_session != SessionState::Quitting && !quitsByItself(m_runMode))
        CancelRequest();
}

void CQVGUIDoc::TakePendingExitCode() {
    // Does nothing when no result is pending, so it can be called again while the program closes.
    if (!m_pendingResult)
        return;
    // Stopping the timer keeps OnCompletionPauseOver from firing later and asking the engine for a
    // cancel.
    m_completionPause.stop();
    m_exitCode = *m_pendingResult;
    m_resultTaken = true;
    m_pendingResult.reset();
    m_log->Message("Application exit code is %d", m_exitCode);
    // Nobody sees a quiet run's dialogs: a failure says what it was.
    if (m_commandLine.quietMode) {
        const std::string line = QuietErrorLine::Compose(m_exitCode, m_fileName);
        // Compose gives an empty line when there is nothing to report, and then nothing is
        // printed.
        if (!line.empty())
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    emit ExitCodeChanged(m_exitCode);
}

void CQVGUIDoc::SetINetState(int state) {
    // The flag is set even for an unchanged value, so the view draws this state again.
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

// A value set again unchanged marks nothing: the view would lay out and draw
// the same text once more.
void CQVGUIDoc::SetProgressText(const std::string& text) {
    if (text == m_values.progressText)
        return;
    m_values.progressText = text;
    m_values.textChanged = true;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetProgress(int phase, int percent, int secondsRemaining) {
    m_values.progressPhase = phase;
    // For example, percent 40 to 40 with seconds 30 to 25 marks only the time. On the diagnostics
    // screen a new percent is stored but never marked.
    const bool timeChanged = secondsRemaining != m_values.secondsRemaining;
    // The testing screen shows no percentage.
    const bool percentChanged = percent != m_values.percent && m_windowMode != ScreenPictures::DiagnosticsScreen;
    m_values.percent = percent;
    m_values.secondsRemaining = secondsRemaining;
    if (!timeChanged && !percentChanged)
        return;
    // The flags are OR-ed in, so a change the view has not drawn yet is not lost when a later
    // update leaves that value the same.
    m_values.timeChanged = m_values.timeChanged || timeChanged;
    m_values.percentChanged = m_values.percentChanged || percentChanged;
    emit ViewUpdateNeeded();
}

void CQVGUIDoc::SetAnimationFrozen(bool frozen) {
    m_values.animationFrozen = frozen;
    // Freezing shares the direction's flag, so the view redraws everything that flag covers.
    m_values.directionChanged = true;
    emit ViewUpdateNeeded();
}
