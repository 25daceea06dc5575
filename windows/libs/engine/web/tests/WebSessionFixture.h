#pragma once

#include "CartridgeOperationFixture.h"
#include "QvServerProcess.h"

#include "utils/log/CLogger.h"

#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// Web content sessions through the engine as the program runs them, against
// the real stand-in server (serving the sample site at /sample/) and, where
// a test starts it, the station emulator. Pages the engine opens go to a
// stand-in xdg-open that only notes them; the engine's log is kept.
class WebSessionTest : public CartridgeOperationTest {
protected:
    WebSessionTest();
    ~WebSessionTest() override;

    // A script of the kind ('S' or 'R') naming the server's path.
    std::string script(char kind, const std::string& path);
    // Runs the script onto the cartridge (QV2002 SCRIPT) or into a file
    // (/disk SCRIPT FILE) and returns the result it completed with; -1 when
    // none came.
    int runSession(const std::string& scriptFile);
    int runDiskSession(const std::string& scriptFile, const std::string& outputFile);

    // The pages opened in the browser so far, in order.
    std::vector<std::string> opened();
    // The results reported to the sample's "log" page, in order.
    std::vector<std::string> reportedResults();
    // How many messages of the type the program got.
    int count(qvtest::Message messageType);
    // The log's lines, without their time stamps, once it is closed.
    std::vector<std::string> closeLog();

    // The sample site's image and what a cartridge holds once it is written.
    static std::string sampleImagePath();
    static CartridgeContent sampleContent();

    TemporaryFolder serverFolder;
    qvserver::testing::QvServerProcess server;
    std::string writeScript;

private:
    int m_scripts = 0;
    TemporaryFolder m_commands;
    ScopedEnvironment m_path{"PATH"};
    ScopedEnvironment m_browser{"BROWSER"};
    std::unique_ptr<CLogger> m_log;
};

} // namespace qvtest
