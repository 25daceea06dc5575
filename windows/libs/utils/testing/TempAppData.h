#pragma once

#include "utils/files/FileLocation.h"

// The shared temporary folder and whole-file helpers come with it.
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "WholeFile.h"

#include <string>
#include <vector>

namespace qvtest {

// Gives a test its own application data directory: a temporary shared data
// folder with "Tollwick/Quorva" in it, named by QV_COMMON_APPDATA, and fresh
// process-wide configuration stores.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();

    FileLocation dataDirectory() const;
    // Paths relative to the application data directory.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    // The lines of a log file in the data directory without their time
    // stamps (read once the log is closed).
    std::vector<std::string> logLines(const std::string& relative = "QV2002.twx") const;
    const TemporaryFolder& common() const { return m_common; }

private:
    TemporaryFolder m_common;
    ScopedEnvironment m_variable{"QV_COMMON_APPDATA"};
};

} // namespace qvtest
