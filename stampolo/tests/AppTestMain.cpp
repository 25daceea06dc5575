#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// The window tests run offscreen with their settings in a temporary folder,
// set before Qt or QSettings look at the environment.
int main(int argc, char** argv) {
    QTemporaryDir settingsFolder;
    setenv("XDG_CONFIG_HOME", qPrintable(settingsFolder.filePath(QStringLiteral("config"))), 1);
    setenv("XDG_CONFIG_DIRS", qPrintable(settingsFolder.filePath(QStringLiteral("system-config"))), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
