#include "CQVGUIApp.h"

#include "CMainFrame.h"
#include "CQVGUIDoc.h"
#include "Pictures.h"
#include "QuietMessages.h"
#include "ShellCallback.h"
#include "ShellCommandLine.h"
#include "SignalStop.h"
#include "SingleInstance.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/files/SystemInfo.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"
#include "utils/threads/MessagePump.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kWindowClass[] = "TWQV2002Class";
// A chip erase of the largest chip takes about half a minute and is left to
// finish; the setting "stop-time-limit" (seconds) may say otherwise.
constexpr long kDefaultStopTimeLimitS = 40;
constexpr long kLongestStopTimeLimitS = 3600;
constexpr unsigned long kLogEndWaitMs = 20;
constexpr unsigned long kLogCloseLimitMs = 2000;

bool haveDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

// A process keeps only the low 8 bits of its exit code: a result beyond them
// would wrap (366 would read as 110, success), so it leaves as the catch-all.
int processExitCode(int result) {
    return result >= 0 && result <= 255 ? result : Status::UnexpectedError;
}

// What was printed has reached standard output; a full disk or a closed pipe
// there is a failure, said on standard error, not a success with the text
// lost. 0, or 1 after saying so.
int standardOutputResult() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "QV2002: cannot write to standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

} // namespace

bool CQVGUIApp::PumpEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

// "/?" and "/v" print and end the program before any window or log exists.
bool CQVGUIApp::PrintRequestedInformation(const ShellCommandLine& commandLine) {
    if (!commandLine.UsageRequested() && !commandLine.VersionRequested())
        return false;
    if (commandLine.UsageRequested())
        std::fputs(commandLine.Usage().c_str(), stdout);
    if (commandLine.VersionRequested())
        std::printf("QV2002 (Quorva 2002) version %s\n", GetFileVersionString(nullptr).c_str());
    return true;
}

// A quiet run needs no screen: without a display it runs offscreen. A run
// with windows says so instead of failing inside the toolkit.
bool CQVGUIApp::ChooseDisplay(const ShellCommandLine& commandLine) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform && *platform) || haveDisplay())
        return true;
    if (commandLine.QuietRequested()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    std::fputs("QV2002: no display to show the window on; add /quiet to run without one.\n", stderr);
    return false;
}

int CQVGUIApp::Run(int argc, char** argv) {
    // The arguments are parsed here, once; everything after reads the result.
    const ShellCommandLine commandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (PrintRequestedInformation(commandLine))
        return standardOutputResult();
    if (!ChooseDisplay(commandLine))
        return 1;
    if (commandLine.QuietRequested())
        QuietMessages::Install();

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tollwick"));
    QApplication::setApplicationName(QStringLiteral("Quorva™"));
    // Desktops find the program's launcher and icon by this name.
    QApplication::setDesktopFileName(QStringLiteral("example.tollwick.Quorva"));
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    Pictures::Initialize();

    SingleInstance instance(QString::fromLatin1(kWindowClass),
                            QString::fromStdString(FileManager::ApplicationDataDirectory().Path()));
    if (instance.Claim(commandLine.Arguments()) == SingleInstance::Role::Second)
        return ReportHandOver(instance.RunningAnswer());

    // A signal stops the run as the user's cancel does; when the engine has
    // not stopped within the time limit, the program ends without it.
    SignalStop signalStop(instance.SocketPath());
    QTimer stopLimit;
    stopLimit.setSingleShot(true);
    QObject::connect(&stopLimit, &QTimer::timeout, [&instance, &stopLimit] { EndStoppedRunNow(instance, stopLimit); });
    CMainFrame* frameToStop = nullptr;
    QObject::connect(&signalStop, &SignalStop::StopRequested, [&frameToStop, &stopLimit](int signal) {
        stopLimit.start(StopTimeLimitMs());
        if (frameToStop)
            frameToStop->StopOnSignal(SignalStop::SignalName(signal));
    });

    qv::SetMessagePumpHook(&CQVGUIApp::PumpEvents);
    int exitCode = 0;
    {
        ShellCallback shell;
        CMainFrame frame(commandLine);
        frameToStop = &frame;
        instance.SetRequestHandler([&frame](const std::vector<std::string>& handed, const std::string& folder) {
            return frame.TakeRequest(handed, folder);
        });
        QObject::connect(&frame.Document(), &CQVGUIDoc::ExitCodeChanged, [&exitCode](int code) { exitCode = code; });
        // From here on the window is going: later starts hear that the
        // program is ending, and a signal finds no window to stop.
        QObject::connect(&frame, &CMainFrame::Closed, &application, [&instance, &frameToStop] {
            instance.SetRequestHandler(nullptr);
            frameToStop = nullptr;
        });
        QObject::connect(&frame, &CMainFrame::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
        frame.ShowInWindowMode();
        application.exec();
        instance.SetRequestHandler(nullptr);
        frameToStop = nullptr;
    }
    qv::SetMessagePumpHook(nullptr);
    return processExitCode(exitCode);
}

// What a later start says about its request, and its exit code: 0 when the
// running program took it (or only came forward), 1 when it could not.
int CQVGUIApp::ReportHandOver(const SingleInstance::Answer& answer) {
    switch (answer.kind) {
    case SingleInstance::Answer::Kind::Accepted:
        std::fputs("QV2002: the running QV2002 took the request and does the work in its window.\n", stderr);
        return 0;
    case SingleInstance::Answer::Kind::BroughtForward:
        std::fputs("QV2002 is running already: its window was brought forward.\n", stderr);
        return 0;
    case SingleInstance::Answer::Kind::Busy:
        std::fprintf(stderr, "QV2002: another QV2002 is %s; try again when it has finished.\n",
                     answer.busyWith.c_str());
        return 1;
    default:
        std::fputs("QV2002: another QV2002 is running but did not answer; try again later.\n", stderr);
        return 1;
    }
}

int CQVGUIApp::StopTimeLimitMs() {
    long seconds = 0;
    if (config::main().getValue("stop-time-limit", seconds) != Status::Success || seconds <= 0 ||
        seconds > kLongestStopTimeLimitS)
        seconds = kDefaultStopTimeLimitS;
    return static_cast<int>(seconds * 1000);
}

// The engine did not stop within the time limit (a station that does not
// answer, an erase that goes on): the log gets a last line and is closed, the
// socket goes, and the process ends with 240 without the engine's threads.
// No window messages are run while it waits for the log, so every wait here
// ends in its time.
void CQVGUIApp::EndStoppedRunNow(SingleInstance& instance, const QTimer& limit) {
    qv::SetMessagePumpHook(nullptr);
    if (ShellCallback* shell = ShellCallback::Instance()) {
        if (CLogger* log = shell->Log()) {
            log->Message("The run did not stop within %d s: it ends now", limit.interval() / 1000);
            log->LogTask()->SetQueueWait(kLogEndWaitMs);
            log->LogTask()->ShutdownThread(kLogCloseLimitMs);
        }
    }
    instance.StopListening();
    std::fflush(nullptr);
    _exit(Status::Stopped);
}
