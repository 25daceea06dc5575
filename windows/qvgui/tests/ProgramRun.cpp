/*
 * Runs the built QV2002 binary against a private temporary folder. The constructor copies the
 * source data into DataDirectory and points the program's data, config and temporary folders into
 * that folder through environment variables, so each ProgramRun has its own settings, log and
 * sockets. Start applies that environment, and an optional permission rule, to a QProcess. Run
 * starts a process, waits for it through Finish and collects its output. Log, LogClosed, Sockets
 * and WaitForLog read what a run left behind, and SetSetting edits this folder's copied
 * configuration.
 */
#include "ProgramRun.h"

#include "Eventually.h"
#include "FilePermissions.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// QV_BIN_DIR is a string literal set at compile time, joined to the program's name inside
// QStringLiteral.
const QString kProgram = QStringLiteral(QV_BIN_DIR "/QV2002");

} // namespace

ProgramRun::ProgramRun() {
    // DataDirectory creates the target folder when it is called, so the recursive copy lands
    // inside a folder that already exists.
    fs::copy(fs::path(QV_SOURCE_DIR) / "data", DataDirectory(), fs::copy_options::recursive);
    environment.insert(QStringLiteral("QV_COMMON_APPDATA"), QString::fromStdString(folder.Path()));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(folder.Path() + "/config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The single-instance socket is made here, where a test can see it.
    fs::create_directories(TempFolder());
    // The folder is created here because Sockets iterates it, and directory_iterator throws on a
    // folder that does not exist.
    environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(TempFolder()));
}

std::string ProgramRun::DataDirectory() const {
    // Created on every call, so Log, SetSetting and the tests can use it before any run has made
    // it.
    const std::string directory = folder.Path() + "/Tollwick/Quorva";
    fs::create_directories(directory);
    return directory;
}

std::string ProgramRun::Log() const {
    return qvtest::readWholeFile(DataDirectory() + "/QV2002.twx");
}

std::vector<std::string> ProgramRun::Sockets() const {
    std::vector<std::string> sockets;
    for (const auto& entry : fs::directory_iterator(TempFolder())) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 tests for the prefix only; the .lock files lying beside a socket are
        // not counted.
        if (name.rfind("TWQV2002Class-", 0) == 0 && entry.path().extension() != ".lock")
            sockets.push_back(name);
    }
    return sockets;
}

bool ProgramRun::LogClosed() const {
    const std::string log = Log();
    // The search starts at the last newline before the final character, so it covers the last line
    // even when the log ends in a newline. A log with no earlier newline gives npos as the start
    // and counts as not closed.
    return log.size() >= 2 && log.find("*** File Closed ***", log.rfind('\n', log.size() - 2)) != std::string::npos;
}

void ProgramRun::SetSetting(const std::string& key, const std::string& value) const {
    ASSERT_TRUE(qvtest::replaceSetting(DataDirectory() + "/control/base.config.xml", key, value)) << key;
}

void ProgramRun::Start(QProcess& process, const QStringList& arguments) const {
    process.setProcessEnvironment(environment);
    if (enforceFilePermissions)
        process.setChildProcessModifier(qvtest::EnforceFilePermissionsInChild);
    // Keeps a working folder that Run set before calling Start.
    if (process.workingDirectory().isEmpty())
        process.setWorkingDirectory(QString::fromStdString(folder.Path()));
    process.start(kProgram, arguments);
    ASSERT_TRUE(process.waitForStarted());
}

int ProgramRun::Run(const QStringList& arguments, std::string* output, std::string* errors,
                    const std::string& workingFolder) const {
    QProcess process;
    if (!workingFolder.empty())
        process.setWorkingDirectory(QString::fromStdString(workingFolder));
    Start(process, arguments);
    const int exitCode = Finish(process, kRunTimeoutMs);
    const QByteArray standardError = process.readAllStandardError();
    // Standard error is added to output only when errors is null, so a caller that asks for both
    // gets each stream once.
    if (output)
        *output = (process.readAllStandardOutput() + (errors ? QByteArray() : standardError)).toStdString();
    if (errors)
        *errors = standardError.toStdString();
    return exitCode;
}

int ProgramRun::Finish(QProcess& process, int timeoutMs) {
    // A run that outlasts the timeout is killed and waited for, so no process is left running.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // A crash also gives -1, the same as a timeout.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool ProgramRun::WaitForLog(const std::string& text, int timeoutMs) const {
    return qvtest::Eventually([&] { return Log().find(text) != std::string::npos; },
                              std::chrono::milliseconds(timeoutMs));
}
