#include "CQVGUIApp.h"

#include "CMainFrame.h"
#include "CQVGUIDoc.h"
#include "Pictures.h"
#include "QuietMessages.h"
#include "ShellCallback.h"
#include "ShellCommandLine.h"
#include "SingleInstance.h"

#include "utils/errors/Status.h"
#include "utils/files/FileManager.h"
#include "utils/files/SystemInfo.h"
#include "utils/log/CLogger.h"
#include "utils/threads/MessagePump.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {

const char kWindowClass[] = "TWQV2002Class";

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

ShellCommandLine parsedQuietly(const std::vector<std::string>& arguments) {
    ShellCommandLine commandLine;
    commandLine.Parse(arguments);
    return commandLine;
}

} // namespace

bool CQVGUIApp::PumpEvents() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

// "/?" and "/v" print and end the program before any window or log exists.
bool CQVGUIApp::PrintRequestedInformation(const std::vector<std::string>& arguments) {
    const ShellCommandLine commandLine = parsedQuietly(arguments);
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
bool CQVGUIApp::ChooseDisplay(const std::vector<std::string>& arguments) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if ((platform && *platform) || haveDisplay())
        return true;
    if (parsedQuietly(arguments).QuietRequested()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    std::fputs("QV2002: no display to show the window on; add /quiet to run without one.\n", stderr);
    return false;
}

int CQVGUIApp::Run(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (PrintRequestedInformation(arguments))
        return 0;
    if (!ChooseDisplay(arguments))
        return 1;
    if (parsedQuietly(arguments).QuietRequested())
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
    if (instance.Claim() == SingleInstance::Role::Second) {
        std::fputs("QV2002 is running already: its window was brought forward.\n", stderr);
        return 0;
    }

    qv::SetMessagePumpHook(&CQVGUIApp::PumpEvents);
    int exitCode = 0;
    {
        ShellCallback shell;
        CMainFrame frame(arguments);
        QObject::connect(&instance, &SingleInstance::BringForwardRequested, &frame, [&frame] {
            if (CLogger* log = frame.Document().Log())
                log->Message("A second start asked for the window");
            frame.BringForward();
        });
        QObject::connect(&frame.Document(), &CQVGUIDoc::ExitCodeChanged, [&exitCode](int code) { exitCode = code; });
        QObject::connect(&frame, &CMainFrame::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
        frame.ShowInWindowMode();
        application.exec();
    }
    qv::SetMessagePumpHook(nullptr);
    return processExitCode(exitCode);
}
