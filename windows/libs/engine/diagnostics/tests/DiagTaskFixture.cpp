/*
 * Supplies the shared pieces of the diagnostics task tests: a lock-guarded capture of log lines
 * filled by the logger's hook, helpers that search those lines, a check of the final image on a
 * chip, and the DiagTaskTest fixture. SetUp loads the test settings, writes the shipped image into
 * app data and installs a logger whose hook feeds LogCapture; TearDown undoes this with the task
 * going first. Run starts the task and waits for a new CommandComplete, while ControllingRecorder
 * hands each progress text to Observe, which sends a control line registered by Before to the
 * emulator when its section text arrives. RequireNewerVersion prepares a server document and
 * trusted keys for the version check.
 */
#include "DiagTaskFixture.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"

#include "Eventually.h"
#include "WholeFile.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/log/CLogTask.h"

#include <algorithm>
#include <chrono>

namespace cartridgetest {

using qvtest::Message;
using qvtest::Received;
using qvtest::RecordingCallback;

const std::string kShippedImage = std::string(QV_SOURCE_DIR) + "/data/control/diag.zpk";
const std::string kNoteSource = std::string(QV_SOURCE_DIR) + "/tools/zpktool/diag/final-write.txt";
const std::string kLastRecord = "Quorva cartridge test: done";

namespace {

// Settings of the tests: the final write's image, and both success dialogs
// switched on and told apart by their titles.
const char kDiagSettings[] =
    "<nvPair><diag-final-write>control/diag.zpk</diag-final-write></nvPair>\n"
    "<nvPair><success-dlg-install-enable>1</success-dlg-install-enable></nvPair>\n"
    "<nvPair><success-dlg-install-title>install</success-dlg-install-title></nvPair>\n"
    "<nvPair><success-dlg-diag-enable>1</success-dlg-diag-enable></nvPair>\n"
    "<nvPair><success-dlg-diag-title>diag</success-dlg-diag-title></nvPair>\n";

} // namespace

void LogCapture::Hook(char* text) {
    // The logger's hook and a test's reads can meet across threads, hence the lock; Lines hands
    // back a copy for the same reason.
    std::lock_guard<std::mutex> guard(s_lock);
    s_lines.emplace_back(text);
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> guard(s_lock);
    s_lines.clear();
}

std::vector<std::string> LogCapture::Lines() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& text) {
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.find(text) != std::string::npos; });
    return found;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& text) {
    // Unlike Contains and Matching, which look for a substring, this counts only lines equal to
    // text as a whole.
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

void ExpectFinalImage(const std::vector<uint8_t>& chip) {
    const std::string note = qvtest::readWholeFile(kNoteSource);
    ASSERT_GE(chip.size(), 0x80000u);
    EXPECT_EQ(std::string(chip.begin(), chip.begin() + static_cast<long>(note.size())), note);
    EXPECT_EQ(std::string(chip.begin() + 0x30000, chip.begin() + 0x30000 + static_cast<long>(kLastRecord.size())),
              kLastRecord);
    // The note and the last record are overwritten with 0xFF in a copy, so AllErased fails on any
    // other byte that was written.
    std::vector<uint8_t> rest(chip);
    std::fill(rest.begin(), rest.begin() + static_cast<long>(note.size()), 0xFF);
    std::fill(rest.begin() + 0x30000, rest.begin() + 0x30000 + static_cast<long>(kLastRecord.size()), 0xFF);
    EXPECT_TRUE(AllErased(rest)) << "the rest of the chip is erased";
}

DiagTaskTest::DiagTaskTest() : settings(kDiagSettings) {}

void DiagTaskTest::SetUp() {
    recorder.reset();
    LogCapture::Clear();
    settings.UseShippedDescriptors();
    // The image goes to the app-data path that the diag-final-write setting names.
    settings.AppData().write("control/diag.zpk", qvtest::readWholeFile(kShippedImage));
    log = std::make_unique<CLogger>("QV2002.twx", nullptr, &LogCapture::Hook);
    log->LogTask()->SetQueueWait(20); // its thread ends quickly after Shutdown
    EngineLog::Set(log.get());
}

void DiagTaskTest::TearDown() {
    task.reset();
    // The engine log holds the raw pointer set in SetUp, so it is cleared before the logger is
    // shut down and freed; the linker type then goes back to not selected for the next test.
    EngineLog::Set(nullptr);
    log->Shutdown();
    log.reset();
    LinkerType::Set(LinkerType::kNotSelected);
}

int DiagTaskTest::ControllingRecorder::record(const Received& message) {
    if (message.type == Message::SetProgressText) {
        // Only progress texts can carry the section lines triggers wait for; the check runs before
        // the message is recorded.
        m_test.Observe(message.text);
    }
    return RecordingCallback::record(message);
}

void DiagTaskTest::Observe(const std::string& text) {
    std::string line;
    {
        std::lock_guard<std::mutex> guard(m_triggerLock);
        auto found = m_triggers.find(text);
        // A trigger made with list 2 lets the first arrival of its text pass (passes 2 to 1) and
        // fires on the second; it is erased on firing, so it sends once.
        if (found == m_triggers.end() || --found->second.passes > 0) {
            return;
        }
        line = found->second.line;
        m_triggers.erase(found);
    }
    // The line is sent after the lock is released, so the lock is not held while the emulator is
    // controlled.
    EXPECT_TRUE(m_station->Control(line)) << line;
}

void DiagTaskTest::Before(int test, int count, const std::string& line, int list) {
    std::lock_guard<std::mutex> guard(m_triggerLock);
    // A second Before for the same test replaces the first; the key is the exact section text,
    // e.g. "--- Test 3 / 15 ---".
    m_triggers["--- Test " + std::to_string(test) + " / " + std::to_string(count) + " ---"] = {line, list};
}

void DiagTaskTest::NewCase() {
    task.reset();
    recorder.reset();
    LogCapture::Clear();
    // Starting the run count again matches the cleared log, whose stop lines LogLines counts.
    m_runs = 0;
    LinkerType::Set(LinkerType::kNotSelected);
}

bool DiagTaskTest::Start(const std::string& sample, const std::vector<std::string>& extra) {
    cartridge.UseSample(sample);
    return cartridge.Start(extra);
}

int DiagTaskTest::Run(DiagMode kind) {
    diagSettings.mode = kind;
    // The task is made once and reused by later Runs; a test that made its own task keeps it.
    if (!task) {
        task = std::make_unique<CDiagTask>(callback, clock, diagSettings, versionCheck.get());
        task->SetShowTexts(true);
    }
    // Only a CommandComplete arriving after this count belongs to this run; its number is the
    // result, and -1 comes back if none arrives within 120 s.
    const size_t before = Of(Message::CommandComplete).size();
    EXPECT_TRUE(task->Start());
    std::vector<Received> completed;
    const bool done = qvtest::Eventually(
        [&] {
            completed = Of(Message::CommandComplete);
            return completed.size() > before;
        },
        std::chrono::seconds(120));
    // Counted even when no completion came, so LogLines still waits for this run's stop line.
    ++m_runs;
    return done ? completed[before].number : -1;
}

std::vector<std::string> DiagTaskTest::LogLines() {
    std::vector<std::string> lines;
    EXPECT_TRUE(qvtest::Eventually([&] {
        lines = LogCapture::Lines();
        // Waits until the exact stop line has appeared at least once per counted run.
        return CountOf(lines, "*** Diagnostics Engine Stopping ***") >= m_runs;
    }));
    return lines;
}

std::vector<Received> DiagTaskTest::Of(Message type) {
    std::vector<Received> found;
    for (const Received& m : recorder.messages()) {
        if (m.type == type) {
            found.push_back(m);
        }
    }
    return found;
}

std::vector<int> DiagTaskTest::ErrorReports() {
    std::vector<int> numbers;
    for (const Received& m : Of(Message::ErrorReportScreen)) {
        numbers.push_back(m.number);
    }
    return numbers;
}

void DiagTaskTest::RequireNewerVersion(qvserver::testing::QvServerProcess& server) {
    server.WriteFile("update/version.xml",
                     "<versions><version><number>0.0.0.1</number><interval>24</interval>"
                     "<manifest>manifest.xml</manifest></version></versions>\n");
    server.WriteFile("update/manifest.xml",
                     "<manifest><version>1</version><expires>2999-01-01T00:00:00Z</expires>"
                     "<origin>" +
                         server.Url("/update/version.xml") + "</origin><program><number>999.0.0.0</number><url>" +
                         server.Url("/update/new.html") + "</url><policy>forced</policy></program></manifest>\n");
    EXPECT_TRUE(m_updateKeys.Sign((server.Root() / "update/manifest.xml").string()));
    qvtest::writeWholeFile(m_trustedKeys.File("maker.pub"), qvtest::readWholeFile(m_updateKeys.PublicKeyFile()));
    m_keysVariable.set(m_trustedKeys.Path().c_str());
    config::main().setValue("versioning-url", server.Url("/update/version.xml"));
    recorder.answer(Message::ConfirmScreen, 0);
}

size_t DiagTaskTest::RequestsOf(const qvserver::testing::QvServerProcess& server, const std::string& path) {
    const auto requests = server.Requests();
    // Counts only requests whose path equals path exactly.
    return static_cast<size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const auto& request) { return request.Path() == path; }));
}

long DiagTaskTest::Setting(const char* key) {
    long value = -1;
    // Any result other than 110 reads as -1.
    return config::main().getValue(key, value) == 110 ? value : -1;
}

} // namespace cartridgetest
