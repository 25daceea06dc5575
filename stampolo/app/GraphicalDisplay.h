#pragma once

#include <QString>

#include <memory>

class QApplication;

// What a run needs of the desktop's display. Qt aborts the program when its
// platform cannot start (no display, or one that cannot be opened); this says
// so on standard error and ends the program with a status instead.
class GraphicalDisplay {
public:
    // The exit status of a run that could not open a display.
    static constexpr int kNoDisplay = 1;

    // A printing run needs no screen: without a display it runs offscreen,
    // so scripts can print on machines with no desktop.
    static void UseOffscreenWhenMissing();

    // For a window run: the message when no display is named (DISPLAY and
    // WAYLAND_DISPLAY unset or empty) and no Qt platform is chosen
    // (QT_QPA_PLATFORM); empty when there may be one.
    static QString MissingDisplayMessage();

    // Creates the application. When Qt cannot start its platform, the program
    // ends with kNoDisplay after Qt's own message and one naming the display
    // and `advice`, rather than aborting.
    static std::unique_ptr<QApplication> StartApplication(int& argc, char** argv, const QString& advice);
};
