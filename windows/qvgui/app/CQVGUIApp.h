#pragma once

#include <string>
#include <vector>

// The program QV2002 from start to end: usage and version, the display, the
// single-instance rule, the message pump for the engine's waits, the main
// window and its document, and the exit code (the completed operation's
// result, 110 on success; 0 when nothing completed).
class CQVGUIApp {
public:
    // argv[0] is the program; the rest are the arguments.
    static int Run(int argc, char** argv);

    // Runs the pending window messages of the window thread; true when any
    // was handled. Installed for the waits of the engine's threads.
    static bool PumpEvents();

private:
    static bool PrintRequestedInformation(const std::vector<std::string>& arguments);
    static bool ChooseDisplay(const std::vector<std::string>& arguments);
};
