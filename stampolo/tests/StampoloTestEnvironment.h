#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Keeps the program's settings of a test run in a temporary folder: QSettings
// finds its file through XDG_CONFIG_HOME, read once, so the variables are set
// before any test runs.
class StampoloTestEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        setenv("XDG_CONFIG_HOME", qPrintable(folder_.filePath(QStringLiteral("config"))), 1);
        setenv("XDG_CONFIG_DIRS", qPrintable(folder_.filePath(QStringLiteral("system-config"))), 1);
    }

    static QString SettingsFile() {
        return QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")) + QStringLiteral("/Tollwick/Stampolo.conf");
    }
    static void ClearSettings() {
        QSettings settings(QStringLiteral("Tollwick"), QStringLiteral("Stampolo"));
        settings.clear();
        settings.sync();
    }

private:
    QTemporaryDir folder_;
};
