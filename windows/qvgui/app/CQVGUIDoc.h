#pragma once

#include "ProgressGeometry.h"
#include "ScreenPictures.h"

#include "engine/operations/QVCommandLine.h"

#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CEngineCaller;
class CLogger;
class ShellCommandLine;

// The shell's document: the shared log, the command-line state it hands the
// engine, the engine proxy, the session and the values the view shows (each
// with a changed flag that the view clears when it has drawn it). Window
// thread.
class CQVGUIDoc : public QObject {
    Q_OBJECT
public:
    enum class SessionState { NotStarted = 0, Started = 1, Quitting = 2 };

    // What changed since the view last drew.
    struct ViewValues {
        int inetState = 0;
        int linkState = 0;
        int dataDir = 0;
        std::string progressText;
        int progressPhase = 0;
        int percent = -1;
        int secondsRemaining = -1;
        bool animationFrozen = false;
        bool inetChanged = false;
        bool linkChanged = false;
        bool directionChanged = false;
        bool textChanged = false;
        bool percentChanged = false;
        bool timeChanged = false;
    };

    explicit CQVGUIDoc(QObject* parent = nullptr);
    // Destroys the engine, then shuts the log down.
    ~CQVGUIDoc() override;

    // The new-document step: creates the shared log, turns the program's
    // parsed command line into the engine's command-line state and chooses
    // the window mode.
    void OnNewDocument(const ShellCommandLine& commandLine);

    // Creates the engine proxy and makes the request of the run mode; once
    // per program run.
    void RunStartCommand();

    // A request that a later start handed over: its arguments parsed into a
    // command-line state of its own, with its file names made absolute in
    // the folder that start ran in. Null when it asks for no work (no
    // arguments, plug-in screens, development mode): the window is all it
    // wants.
    std::unique_ptr<QVCommandLine> ReadRequest(const std::vector<std::string>& arguments,
                                               const std::string& workingFolder) const;
    // What the program is doing, in the words a later start shows after
    // "another QV2002 is" ("busy with a burn", "ending"); empty while it is
    // idle and takes requests: nothing started yet (a plug-in screen), or a
    // development window between commands.
    std::string Activity() const;
    // Makes an idle program run a handed-over request (from ReadRequest): a
    // program that has not started takes it as its own command line (the
    // view then starts the work); a development window runs it as one of its
    // commands.
    void RunRequest(const QVCommandLine& request, const std::vector<std::string>& arguments);
    // A signal stops the run: the exit code says so (240), unless the
    // operation had completed already; its result stands.
    void NoteStoppedBySignal();
    // The cancel request through the engine proxy; false when there is none.
    bool CancelRequest();
    // Destroys the engine proxy (and the engine) now.
    void ReleaseEngine();

    CLogger* Log() const { return m_log.get(); }
    CEngineCaller* EngineCaller() const { return m_engineCaller.get(); }
    int RunMode() const { return static_cast<int>(m_runMode); }
    // Quiet mode: nobody answers the window, so nothing waits for an answer.
    bool Quiet() const { return m_commandLine.quietMode; }
    int PlugIns() const { return static_cast<int>(m_plugIns); }
    int WindowMode() const { return m_windowMode; }
    const std::string& FileName() const { return m_fileName; }
    bool AutoStart() const { return m_autoStart; }
    bool DevMenus() const { return m_devMenus; }
    SessionState Session() const { return m_session; }
    void SetSession(SessionState state) { m_session = state; }
    bool CommandComplete() const { return m_commandComplete; }
    void SetCommandComplete(bool complete);
    int ExitCode() const { return m_exitCode; }

    // Completion: in the image, diagnostics and update modes the result
    // becomes the exit code after a short pause, and the engine is asked to
    // quit (unless the user is quitting already).
    void OnCommandComplete(int result);
    // The program is ending: a result still waiting out its pause becomes the
    // exit code now (the engine is quitting already, so nothing is asked of
    // it).
    void TakePendingExitCode();
    // The pause before the exit code is taken (tests shorten it).
    void SetCompletionDelay(int milliseconds) { m_completionDelayMs = milliseconds; }

    // Setters of the view's values; each marks what changed and asks the
    // view to update.
    void SetINetState(int state);
    void SetLinkState(int state);
    void SetDataDir(int direction);
    void SetProgressText(const std::string& text);
    void SetProgress(int phase, int percent, int secondsRemaining);
    void SetAnimationFrozen(bool frozen);
    ViewValues& Values() { return m_values; }

signals:
    void ViewUpdateNeeded();
    void CommandCompleteChanged(bool complete);
    void ExitCodeChanged(int exitCode);
    void WindowModeChanged(int windowMode);

private:
    void TakeCommandLineState();
    void ChooseWindowMode();
    void StartRequest(QVCommandLine::RunMode runMode, const std::string& fileName, const std::string& secondFileName);
    void SetWindowMode(int windowMode);
    void OnCompletionPauseOver();

    std::unique_ptr<CLogger> m_log;
    // What the engine is made with; the engine reads it once, when it is made.
    QVCommandLine m_commandLine;
    std::unique_ptr<CEngineCaller> m_engineCaller;
    std::string m_commandLineText;
    std::string m_fileName;
    std::string m_secondFileName;
    QVCommandLine::RunMode m_runMode = QVCommandLine::Undef;
    QVCommandLine::RunMode m_requestMode = QVCommandLine::Undef; // the run mode of the request made last
    QVCommandLine::PlugInSet m_plugIns = QVCommandLine::PlugInsUndefined;
    int m_windowMode = ScreenPictures::ProgressScreen;
    bool m_autoStart = false;
    bool m_devMenus = false;
    bool m_started = false;
    SessionState m_session = SessionState::NotStarted;
    bool m_commandComplete = true;
    int m_exitCode = 0;
    bool m_resultTaken = false;
    std::optional<int> m_pendingResult;
    QTimer m_completionPause;
    int m_completionDelayMs = 500;
    ViewValues m_values;
};
