#pragma once

#include "engine/core/QVCommandLine.h"
#include "engine/operations/CEngine.h"

#include "utils/threads/Clock.h"

#include "RecordingCallback.h"
#include "TempAppData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLogger;

namespace qvtest {

// Runs image operations through the engine as the program does, with the
// shipped settings and error catalogue, and looks at what the program was
// sent.
class EngineOperationTest : public ::testing::Test {
protected:
    using Operation = void (CEngine::*)(const FileLocation&);

    EngineOperationTest();
    ~EngineOperationTest() override;

    void makeEngine(QVCommandLine::RunMode mode);
    // Starts the operation on the file and waits for its completion; returns
    // the result it completed with (-1 when none came). Each run after the
    // first gets a new engine, as each run of the program does: a worker
    // whose completion just came may not have ended its thread yet.
    int run(Operation operation, const std::string& path);
    // The same for any request of the engine.
    int run(const std::function<void(CEngine&)>& request);

    std::vector<std::string> texts();
    // The numbers of the error reports, in order.
    std::vector<int> errorReports();
    std::vector<Received> progress();
    // The shipped text of a progress-text key; a key missing from the
    // shipped settings fails the test.
    static std::string text(const char* key);

    TempAppData appData;
    TemporaryFolder folder;
    RecordingCallback& recorder = RecordingCallback::instance();
    ManualClock clock;
    std::unique_ptr<CEngine> engine;
    // The log the next engine gets (none when null).
    CLogger* log = nullptr;

private:
    QVCommandLine::RunMode m_mode = QVCommandLine::Undef;
    int m_runs = 0;
};

} // namespace qvtest
