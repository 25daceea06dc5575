/*
 * Fixture that runs engine requests against the recording callback and picks messages of one kind
 * out of the record. Each run destroys the engine and builds a new one in the mode last given to
 * makeEngine. It then waits up to 60 seconds for a completion newer than those already recorded.
 * The constructor resets the command-line singleton and the shared recorder, and the destructor
 * destroys the engine before the command line, so no state passes from one test to the next.
 */
#include "EngineOperationFixture.h"

#include "Eventually.h"
#include "engine/core/ProgressText.h"

#include "utils/files/FileManager.h"

#include <chrono>
#include <thread>

namespace qvtest {

namespace {
const std::string kShippedControl = std::string(QV_SOURCE_DIR) + "/data/control/";

std::vector<Received> messagesOfType(RecordingCallback& recorder, Message type) {
    // Keeps the recorder's order.
    std::vector<Received> found;
    for (const Received& m : recorder.messages())
        if (m.type == type)
            found.push_back(m);
    return found;
}
} // namespace

EngineOperationTest::EngineOperationTest() {
    // Copied from the source tree's data/control into the temporary app data.
    for (const char* name : {"base.config.xml", "errors.xml"})
        appData.write(std::string("control/") + name, readWholeFile(kShippedControl + name));
    QVCommandLine::Shutdown();
    recorder.reset();
}

EngineOperationTest::~EngineOperationTest() {
    // The engine goes first because it was made with the command-line pointer that Shutdown
    // deletes.
    engine.reset();
    QVCommandLine::Shutdown();
}

void EngineOperationTest::makeEngine(QVCommandLine::RunMode mode) {
    // Remembered so that every later run rebuilds the engine in the same mode.
    m_mode = mode;
    engine.reset();
    // Set before construction because the engine reads the command line when it is made.
    QVCommandLine::get()->runMode = mode;
    engine = std::make_unique<CEngine>(log, QVCommandLine::get(), RecordingCallback::instance(), clock);
}

int EngineOperationTest::run(Operation operation, const std::string& path) {
    return run([&](CEngine& target) { (target.*operation)(FileManager::makeLocation(path)); });
}

int EngineOperationTest::run(const std::function<void(CEngine&)>& request) {
    engine.reset();
    makeEngine(m_mode);
    // Counts completions already recorded, so only a newer one ends the wait.
    const size_t completedBefore = messagesOfType(recorder, Message::CommandComplete).size();
    request(*engine);
    // A run against the station may take a few seconds under the sanitizers,
    // and earlier runs' completions stay in the record.
    std::vector<Received> completed;
    const bool done = Eventually(
        [&] {
            completed = messagesOfType(recorder, Message::CommandComplete);
            return completed.size() > completedBefore;
        },
        std::chrono::seconds(60));
    // For example, with two earlier completions, completedBefore is 2 and this run's result is
    // completed[2]; a timeout gives -1.
    return done ? completed[completedBefore].number : -1;
}

std::vector<std::string> EngineOperationTest::texts() {
    std::vector<std::string> result;
    for (const Received& m : messagesOfType(recorder, Message::SetProgressText))
        result.push_back(m.text);
    return result;
}

std::vector<int> EngineOperationTest::errorReports() {
    std::vector<int> result;
    for (const Received& m : messagesOfType(recorder, Message::ErrorReportScreen))
        result.push_back(m.number);
    return result;
}

std::vector<Received> EngineOperationTest::progress() {
    return messagesOfType(recorder, Message::Progress);
}

std::string EngineOperationTest::text(const char* key) {
    std::string shipped = ProgressText(key);
    // The text ProgressText returns for a key it does not know. ADD_FAILURE does not stop the
    // test, and the string is still returned.
    if (shipped == "Unknown progress string")
        ADD_FAILURE() << "the shipped settings have no " << key;
    return shipped;
}

} // namespace qvtest
