#pragma once

#include "TemporaryFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>
#include <vector>

// One way of running the real QV2002 program as a user or a script runs it:
// a private shared data folder holding a copy of the default data, so that
// each run has its own settings, log and single-instance name, on Qt's
// offscreen platform.
class ProgramRun {
public:
    static constexpr int kRunTimeoutMs = 60000;

    ProgramRun();

    std::string DataDirectory() const;
    std::string Log() const;
    std::string Path(const std::string& name) const { return folder.File(name); }
    std::string TempFolder() const { return folder.Path() + "/tmp"; }
    // The single-instance sockets in the temporary folder.
    std::vector<std::string> Sockets() const;
    // The log was closed: its last line is the closing one.
    bool LogClosed() const;
    // A setting of the copied data folder, changed for this run.
    void SetSetting(const std::string& key, const std::string& value) const;

    void Start(QProcess& process, const QStringList& arguments) const;
    // Runs to the end; the exit code (-1 when it did not end in time).
    // output receives standard output and standard error, or standard output
    // alone when errors is given.
    int Run(const QStringList& arguments, std::string* output = nullptr, std::string* errors = nullptr,
            const std::string& workingFolder = std::string()) const;
    // Waits for a started run to end; its exit code (-1 when it did not end
    // in time, and is then killed).
    static int Finish(QProcess& process, int timeoutMs);
    bool WaitForLog(const std::string& text, int timeoutMs = 20000) const;

    qvtest::TemporaryFolder folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program obeys file permissions even when the test runs as root.
    bool enforceFilePermissions = false;
};
