#include "CQVGUIApp.h"

#include "utils/threads/MessagePump.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The window tests run offscreen, with their settings and desktop folder in a
// temporary folder set before Qt looks at the environment, and with the
// message pump that keeps windows alive while the engine is waited for.
int main(int argc, char** argv) {
    QTemporaryDir home;
    setenv("XDG_CONFIG_HOME", qPrintable(home.filePath(QStringLiteral("config"))), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    qv::SetMessagePumpHook(&CQVGUIApp::PumpEvents);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    qv::SetMessagePumpHook(nullptr);
    return result;
}
