#pragma once

#include "SingleInstance.h"

class QTimer;
class ShellCommandLine;

// The program QV2002 from start to end: usage and version, the display, the
// single-instance rule (a later start hands its request over), signals as
// the user's cancel, the message pump for the engine's waits, the main window
// and its document, and the exit code (the completed operation's result, 110
// on success; 240 when a signal stopped the run; 0 when nothing completed).
class CQVGUIApp {
public:
    // argv[0] is the program; the rest are the arguments.
    static int Run(int argc, char** argv);

    // Runs the pending window messages of the window thread; true when any
    // was handled. Installed for the waits of the engine's threads.
    static bool PumpEvents();

private:
    static bool PrintRequestedInformation(const ShellCommandLine& commandLine);
    static bool ChooseDisplay(const ShellCommandLine& commandLine);
    static int ReportHandOver(const SingleInstance::Answer& answer);
    static int StopTimeLimitMs();
    [[noreturn]] static void EndStoppedRunNow(SingleInstance& instance, const QTimer& limit);
};
