// The diagnostics against the station emulator: passing runs on every
// cartridge type, each failure the way hardware fails (line, erase and status
// faults of the emulator, descriptors that do not fit the chip), the exact
// bus work of the memory tests, retries, loops and the success dialogs.
#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"
#include "engine/core/QVCommandLine.h"
#include "engine/diagnostics/CDiagTask.h"
#include "engine/diagnostics/DiagPatterns.h"
#include "engine/images/ZPKRecordSource.h"
#include "engine/operations/CEngineTask.h"

#include "BusRecordReader.h"
#include "CartridgeTestSupport.h"
#include "Eventually.h"
#include "QvServerProcess.h"
#include "RecordingCallback.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"
#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cartridgetest {
namespace {

using qvstation::BusEvent;
using qvstation::BusEventKind;
using qvtest::Message;
using qvtest::Received;
using qvtest::RecordingCallback;

const std::string kShippedImage = std::string(QV_SOURCE_DIR) + "/data/control/diag.zpk";
const std::string kNoteSource = std::string(QV_SOURCE_DIR) + "/tools/zpktool/diag/final-write.txt";
const std::string kLastRecord = "Quorva cartridge test: done";

// Settings of the tests: the final write's image, and both success dialogs
// switched on and told apart by their titles.
const char kDiagSettings[] =
    "<nvPair><diag-final-write>control/diag.zpk</diag-final-write></nvPair>\n"
    "<nvPair><success-dlg-install-enable>1</success-dlg-install-enable></nvPair>\n"
    "<nvPair><success-dlg-install-title>install</success-dlg-install-title></nvPair>\n"
    "<nvPair><success-dlg-diag-enable>1</success-dlg-diag-enable></nvPair>\n"
    "<nvPair><success-dlg-diag-title>diag</success-dlg-diag-title></nvPair>\n";

// The log lines of the test's run, as the log's hook gets them.
class LogCapture {
public:
    static void Hook(char* text) {
        std::lock_guard<std::mutex> guard(s_lock);
        s_lines.emplace_back(text);
    }
    static void Clear() {
        std::lock_guard<std::mutex> guard(s_lock);
        s_lines.clear();
    }
    static std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(s_lock);
        return s_lines;
    }

private:
    static inline std::mutex s_lock;
    static inline std::vector<std::string> s_lines;
};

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
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

class DiagTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        QVCommandLine::Shutdown();
        QVCommandLine::get()->runMode = QVCommandLine::Diag;
        recorder.reset();
        LogCapture::Clear();
        settings.UseShippedDescriptors();
        settings.AppData().write("control/diag.zpk", qvtest::readWholeFile(kShippedImage));
        log = std::make_unique<CLogger>("QV2002.twx", nullptr, &LogCapture::Hook);
        log->LogTask()->SetQueueWait(20); // its thread ends quickly after Shutdown
        EngineLog::Set(log.get());
    }

    void TearDown() override {
        task.reset();
        EngineLog::Set(nullptr);
        log->Shutdown();
        log.reset();
        QVCommandLine::Shutdown();
        LinkerType::Set(LinkerType::kNotSelected);
    }

    // Every message passes here first, on the diagnostics' thread: a control
    // line meant for "just before test n" goes to the emulator when the
    // section text of test n arrives, so that it lands exactly there.
    class ControllingRecorder : public RecordingCallback {
    public:
        explicit ControllingRecorder(DiagTaskTest& test) : m_test(test) {}

    protected:
        int record(const Received& message) override {
            if (message.type == Message::SetProgressText) {
                m_test.Observe(message.text);
            }
            return RecordingCallback::record(message);
        }

    private:
        DiagTaskTest& m_test;
    };

    void Observe(const std::string& text) {
        std::string line;
        {
            std::lock_guard<std::mutex> guard(m_triggerLock);
            auto found = m_triggers.find(text);
            if (found == m_triggers.end() || --found->second.passes > 0) {
                return;
            }
            line = found->second.line;
            m_triggers.erase(found);
        }
        EXPECT_TRUE(m_station->Control(line)) << line;
    }

    // Sends the control line once, just before test number of the list
    // (count tests long) starts for the list-th time.
    void Before(int test, int count, const std::string& line, int list = 1) {
        std::lock_guard<std::mutex> guard(m_triggerLock);
        m_triggers["--- Test " + std::to_string(test) + " / " + std::to_string(count) + " ---"] = {line, list};
    }

    // A case of its own in a table: no messages, log lines or task of the
    // case before.
    void NewCase() {
        task.reset();
        recorder.reset();
        LogCapture::Clear();
        m_runs = 0;
        LinkerType::Set(LinkerType::kNotSelected);
    }

    // The emulator the control lines go to (the fixture's unless told).
    void ControlLinesTo(qvstation::EmulatedStation& station) { m_station = &station; }

    bool Start(const std::string& sample, const std::vector<std::string>& extra = {}) {
        cartridge.UseSample(sample);
        return cartridge.Start(extra);
    }

    // Runs the diagnostics of the kind and returns the result they completed
    // with (-1 when none came).
    int Run(QVCommandLine::DiagMode kind) {
        QVCommandLine::get()->diagMode = kind;
        if (!task) {
            task = std::make_unique<CDiagTask>(
                callback, clock, [this](bool, const std::function<bool()>&) { return versionCheckStops; },
                std::make_shared<ZPKRecordSource>());
            task->SetShowTexts(true);
        }
        const size_t before = Of(Message::CommandComplete).size();
        EXPECT_TRUE(task->Start());
        std::vector<Received> completed;
        const bool done = qvtest::Eventually(
            [&] {
                completed = Of(Message::CommandComplete);
                return completed.size() > before;
            },
            std::chrono::seconds(120));
        ++m_runs;
        return done ? completed[before].number : -1;
    }

    // The log lines so far, once the last run has written its last line.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        EXPECT_TRUE(qvtest::Eventually([&] {
            lines = LogCapture::Lines();
            return CountOf(lines, "*** Diagnostics Engine Stopping ***") >= m_runs;
        }));
        return lines;
    }

    std::vector<Received> Of(Message type) {
        std::vector<Received> found;
        for (const Received& m : recorder.messages()) {
            if (m.type == type) {
                found.push_back(m);
            }
        }
        return found;
    }

    std::vector<int> ErrorReports() {
        std::vector<int> numbers;
        for (const Received& m : Of(Message::ErrorReportScreen)) {
            numbers.push_back(m.number);
        }
        return numbers;
    }

    static long Setting(const char* key) {
        long value = -1;
        return config::main().getValue(key, value) == 110 ? value : -1;
    }

    CartridgeSettings settings{kDiagSettings};
    EmulatedCartridge cartridge;
    ControllingRecorder recorder{*this};
    ManualClock clock;
    Ref<EngineReporter> callback = Ref<EngineReporter>::Adopt(new EngineReporter(recorder, clock));
    std::unique_ptr<CLogger> log;
    std::unique_ptr<CDiagTask> task;
    bool versionCheckStops = false;

private:
    qvstation::EmulatedStation* m_station = &cartridge;
    struct Trigger {
        std::string line;
        int passes; // the text's arrivals until it fires
    };
    std::mutex m_triggerLock;
    std::map<std::string, Trigger> m_triggers;
    size_t m_runs = 0;
};

// What the final write leaves on the chip of chip select 5: the note at its
// start, the last record at 0x30000, nothing else.
void ExpectFinalImage(const std::vector<uint8_t>& chip) {
    const std::string note = qvtest::readWholeFile(kNoteSource);
    ASSERT_GE(chip.size(), 0x80000u);
    EXPECT_EQ(std::string(chip.begin(), chip.begin() + static_cast<long>(note.size())), note);
    EXPECT_EQ(std::string(chip.begin() + 0x30000, chip.begin() + 0x30000 + static_cast<long>(kLastRecord.size())),
              kLastRecord);
    std::vector<uint8_t> rest(chip);
    std::fill(rest.begin(), rest.begin() + static_cast<long>(note.size()), 0xFF);
    std::fill(rest.begin() + 0x30000, rest.begin() + 0x30000 + static_cast<long>(kLastRecord.size()), 0xFF);
    EXPECT_TRUE(AllErased(rest)) << "the rest of the chip is erased";
}

TEST_F(DiagTaskTest, ShippedImageHoldsTheNoteForChipSelectFiveOnly) {
    std::vector<std::pair<uint32_t, std::string>> records;
    const int status = ZPKRecordSource().ForEach(
        FileManager::makeLocation(kShippedImage), ImageRecordSource::Content::WithData, [&](ZPKRecord& record) {
            const Ref<SharedBytes> data = record.data();
            records.emplace_back(record.address, std::string(data->data(), data->data() + data->size()));
            return ImageRecordSource::Next::Continue;
        });
    ASSERT_EQ(status, 110);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{0x1400000, qvtest::readWholeFile(kNoteSource)},
                                                                    {0x1430000, kLastRecord}};
    EXPECT_EQ(records, expected) << "data/control/diag.zpk is older than its note: build the diag_image target";
}

TEST_F(DiagTaskTest, LongRunPassesOnEveryShippedCartridgeType) {
    for (const std::string& sample : ShippedDescriptorNames()) {
        SCOPED_TRACE(sample);
        NewCase();
        EmulatedCartridge station;
        station.UseSample(sample);
        ASSERT_TRUE(station.Start());
        ASSERT_EQ(Run(QVCommandLine::LongDiag), 110);
        EXPECT_TRUE(ErrorReports().empty());
        ExpectFinalImage(station.ReadChip(sample + "-cs5.bin"));
        const std::vector<Received> progress = Of(Message::Progress);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().percent, 100);
        EXPECT_EQ(progress.back().seconds, 0);
        EXPECT_EQ(Of(Message::SuccessScreen).size(), 1u);
        const std::vector<std::string> lines = LogLines();
        EXPECT_TRUE(Contains(lines, "--- Test 24 / 24 ---"));
        EXPECT_TRUE(Contains(lines, "Address Bus Test Passed"));
        EXPECT_TRUE(Contains(lines, "\nDiagnostic test completed successfully!\n"));
        EXPECT_TRUE(Contains(lines, "No ZirAZI test configured, skipping"));
    }
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
}

TEST_F(DiagTaskTest, FirstPassedRunAnnouncesTheInstallationLaterOnesTheTests) {
    ASSERT_TRUE(Start("am29f040"));
    ASSERT_EQ(Run(QVCommandLine::ShortDiag), 110);
    ASSERT_EQ(Of(Message::SuccessScreen).size(), 1u);
    EXPECT_EQ(Of(Message::SuccessScreen)[0].title, "install");
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
    EXPECT_TRUE(settings.SettingsSaved());

    ASSERT_EQ(Run(QVCommandLine::ShortDiag), 110);
    ASSERT_EQ(Of(Message::SuccessScreen).size(), 2u);
    EXPECT_EQ(Of(Message::SuccessScreen)[1].title, "diag");
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
    task.reset(); // the tracker stores the last passed list's times
    EXPECT_NE(Setting("diags-01-a4-4-014"), -1);
    EXPECT_EQ(Setting("diags-x-01-a4-4-000"), -1) << "no long list ran";
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(CountOf(lines, "--- Test 15 / 15 ---"), 2u);
    EXPECT_TRUE(Contains(lines, "Cartridge present and powered!"));
    EXPECT_TRUE(Contains(lines, "Power statistics: CurrentValue: 0x"));
}

TEST_F(DiagTaskTest, WeblessRunsAnnounceNothingButStillMarkTheInstallation) {
    QVCommandLine::get()->weblessMode = true;
    ASSERT_TRUE(Start("sst39sf040"));
    ASSERT_EQ(Run(QVCommandLine::ShortDiag), 110);
    EXPECT_TRUE(Of(Message::SuccessScreen).empty());
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
    EXPECT_TRUE(Contains(LogLines(), "ZirAZI connection test skipped, running in noweb mode"));
}

// Each failure the way the hardware shows it, with the number the user is
// told and the log line that says what went wrong.
TEST_F(DiagTaskTest, EachFailureIsReportedWithItsNumberAndLogLine) {
    const std::string am29f040 = qvtest::readWholeFile(std::string(QV_SOURCE_DIR) + "/data/flash/am29f040.xml");
    const std::string sectors = "<Sector><Size unit=\"KBytes\">64</Size><Repeat>8</Repeat></Sector>";
    auto withSectors = [&](const std::string& replacement) {
        std::string xml = am29f040;
        xml.replace(xml.find(sectors), sectors.size(), replacement);
        return xml;
    };
    struct Case {
        const char* name;
        QVCommandLine::DiagMode kind;
        int before; // the test the control line goes before; 0: at the start
        std::string control;
        std::string descriptor; // replaces the shipped am29f040.xml when given
        int number;
        std::string logLine;
    } cases[] = {
        {"address line stuck low", QVCommandLine::LongDiag, 0, "fault address-stuck 5 12 0", "", 151,
         "address bus test failed - Checksum verification"},
        {"high address line stuck: pages too small", QVCommandLine::LongDiag, 0, "fault address-stuck 5 16 0", "", 166,
         "Sector definition for page 0 as defined by .qcf file appears wrong (too small)"},
        {"high address line stuck: the short list", QVCommandLine::ShortDiag, 0, "fault address-stuck 5 16 0", "", 154,
         "read/Write failure - page 0"},
        {"address lines shorted", QVCommandLine::LongDiag, 0, "fault address-short 5 11 14", "", 152,
         "Erase failure - page"},
        {"a byte of the top page stops erasing", QVCommandLine::ShortDiag, 0, "fault erase-leaves 5 1 0x7FFFE", "", 153,
         "Erase failure - page 7"},
        {"a byte stops erasing", QVCommandLine::LongDiag, 0, "fault erase-leaves 5 3 0x1234", "", 169,
         "Blank Verification Failed!"},
        {"a byte of page 0 stops erasing", QVCommandLine::ShortDiag, 0, "fault erase-leaves 5 3 0x1234", "", 150,
         "Starting erase Page 0"},
        {"a lost write on the data bus", QVCommandLine::LongDiag, 13, "fault lose-writes 1", "", 159,
         "Starting write data bus test - walking zeroes"},
        {"a lost byte of the random block", QVCommandLine::LongDiag, 15, "fault lose-writes 1", "", 174,
         "Starting write data bus test - Pseudo-random block"},
        {"a page that does not erase", QVCommandLine::LongDiag, 19, "fault erase-leaves 5 1 0x100", "", 148,
         "Page erase failed"},
        {"a lost byte of a page", QVCommandLine::LongDiag, 19, "fault lose-writes 1", "", 149,
         "Page write failed - checksum verification"},
        {"a blank check that cannot run", QVCommandLine::LongDiag, 19, "fault status range-check 194 1", "", 131,
         "Starting page map (0/7) test"},
        {"a lost byte of a block", QVCommandLine::LongDiag, 21, "fault lose-writes 1", "", 156,
         "Difference at 0, got ff expecting 0"},
        {"the station's own erase failure", QVCommandLine::LongDiag, 0, "fault status erase-sector 196 1", "", 196,
         "Checking page 0"},
        {"the cartridge pulled out", QVCommandLine::ShortDiag, 3, "pull", "", 161,
         "Cartridge failed LinkGetPresence()!"},
        {"descriptor pages larger than the chip's sectors", QVCommandLine::LongDiag, 0, "",
         withSectors("<Sector><Size unit=\"KBytes\">128</Size><Repeat>4</Repeat></Sector>"), 165,
         "Sector definition for page 0 as defined by .qcf file appears wrong (too large)"},
        {"descriptor pages that overlap", QVCommandLine::ShortDiag, 0, "",
         withSectors("<Sector><Size unit=\"KBytes\">64</Size></Sector>"
                     "<Sector><Start base=\"16\">F000</Start><Size unit=\"KBytes\">64</Size></Sector>"),
         167, "Sector definition for page 1 as defined by .qcf file appears wrong (overlaps prior segment)"},
        {"descriptor pages with a hole", QVCommandLine::ShortDiag, 0, "",
         withSectors("<Sector><Size unit=\"KBytes\">64</Size></Sector>"
                     "<Sector><Start base=\"16\">40000</Start><Size unit=\"KBytes\">64</Size><Repeat>4</Repeat>"
                     "</Sector>"),
         128, "--- Test 5 / 15 ---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        settings.UseShippedDescriptors({"am29f040"});
        if (!c.descriptor.empty()) {
            settings.WriteDescriptor("am29f040", c.descriptor);
        }
        EmulatedCartridge station;
        station.UseSample("am29f040");
        ASSERT_TRUE(station.Start());
        const int count = c.kind == QVCommandLine::LongDiag ? 24 : 15;
        if (c.before == 0 && !c.control.empty()) {
            ASSERT_TRUE(station.Control(c.control));
        } else if (c.before > 0) {
            Before(c.before, count, c.control);
        }
        ControlLinesTo(station);
        EXPECT_EQ(Run(c.kind), c.number);
        EXPECT_EQ(ErrorReports(), std::vector<int>{c.number});
        const std::vector<std::string> lines = LogLines();
        EXPECT_TRUE(Contains(lines, c.logLine)) << c.logLine << ::testing::PrintToString(Matching(lines, "ail"));
        EXPECT_TRUE(Contains(lines, "\nDiagnostic test failed!\n"));
        EXPECT_TRUE(Of(Message::SuccessScreen).empty());
        task.reset();
        ControlLinesTo(cartridge);
    }
}

// What the memory tests did on the bus, from the emulator's record: the
// pattern's addresses and bytes, the address bus test's zeroes and sums, the
// page map's erases, buffers and checks, and how many erases each took.
TEST_F(DiagTaskTest, BusRecordShowsTheMemoryTestsWork) {
    const std::string record = cartridge.File("bus.txt");
    ASSERT_TRUE(Start("am29f040", {"--record", record}));
    ASSERT_EQ(Run(QVCommandLine::LongDiag), 110);
    qvstation::BusRecordReader reader;
    std::string error;
    ASSERT_TRUE(reader.Read(record, error)) << error;
    const std::vector<BusEvent>& events = reader.Events();

    // The five erase-all tests (11, 16, 18, 20, 22) erase the chip whole and
    // divide the record into its parts.
    std::vector<size_t> chipErases;
    for (size_t index = 0; index < events.size(); ++index) {
        if (events[index].kind == BusEventKind::Erase && events[index].wholeChip) {
            chipErases.push_back(index);
        }
    }
    ASSERT_EQ(chipErases.size(), 5u);
    // The events of a kind on chip select 5 strictly between two others;
    // kBeginning stands before the first.
    constexpr size_t kBeginning = SIZE_MAX;
    auto between = [&](size_t from, size_t to, BusEventKind kind) {
        std::vector<BusEvent> found;
        for (size_t index = from + 1; index < to; ++index) {
            if (events[index].kind == kind && events[index].chipSelect == 5) {
                found.push_back(events[index]);
            }
        }
        return found;
    };

    // Tests 1 to 10: each of the 7 page boundaries takes 4 sector erases,
    // each pattern write 8 (one per page its walk reaches). The patterns are
    // single bytes at the walk's addresses, key 1 then key 2.
    EXPECT_EQ(between(kBeginning, chipErases[0], BusEventKind::Erase).size(), 7u * 4u + 2u * 8u);
    const std::vector<DiagPatterns::Visit> walk = DiagPatterns::PatternWalk(0x80000);
    std::vector<std::pair<uint32_t, uint8_t>> expected;
    for (uint8_t key : {1, 2}) {
        const auto table = DiagPatterns::PatternTable(key);
        for (size_t index = 0; index < walk.size(); ++index) {
            expected.emplace_back(walk[index].address, table[index]);
        }
    }
    std::vector<std::pair<uint32_t, uint8_t>> patterns;
    for (const BusEvent& event : between(kBeginning, chipErases[0], BusEventKind::Program)) {
        if (event.bytes.size() == 1) {
            patterns.emplace_back(event.offset, event.bytes[0]);
        }
    }
    EXPECT_EQ(patterns, expected);

    // Test 17: a zero at each address of the walk, then the sum of each page.
    const DiagPatterns::AddressBusWalk bus = DiagPatterns::AddressBusWrites(0x80000);
    std::vector<std::pair<uint32_t, uint8_t>> zeroes;
    for (const auto* part : {&bus.first, &bus.second}) {
        for (uint32_t address : *part) {
            zeroes.emplace_back(address, 0);
        }
    }
    std::vector<std::pair<uint32_t, uint8_t>> written;
    for (const BusEvent& event : between(chipErases[1], chipErases[2], BusEventKind::Program)) {
        for (size_t index = 0; index < event.bytes.size(); ++index) {
            written.emplace_back(event.offset + static_cast<uint32_t>(index), event.bytes[index]);
        }
    }
    EXPECT_EQ(written, zeroes);
    const std::vector<BusEvent> sums = between(chipErases[1], chipErases[2], BusEventKind::RangeCheck);
    ASSERT_EQ(sums.size(), 8u);
    uint16_t total = 0;
    for (size_t page = 0; page < sums.size(); ++page) {
        EXPECT_EQ(sums[page].offset, page * 0x10000);
        EXPECT_EQ(sums[page].length, 0x10000u);
        EXPECT_EQ(sums[page].mode, 2);
        total = static_cast<uint16_t>(total + sums[page].result);
    }
    EXPECT_EQ(total, 55591);

    // Test 19: each page erased, checked blank, given the buffer and summed.
    const std::vector<BusEvent> erases = between(chipErases[2], chipErases[3], BusEventKind::Erase);
    const std::vector<BusEvent> programs = between(chipErases[2], chipErases[3], BusEventKind::Program);
    const std::vector<BusEvent> checks = between(chipErases[2], chipErases[3], BusEventKind::RangeCheck);
    ASSERT_EQ(erases.size(), 8u);
    ASSERT_EQ(programs.size(), 8u);
    ASSERT_EQ(checks.size(), 16u);
    const std::vector<uint8_t> buffer = DiagPatterns::PageMapBuffer();
    for (uint32_t page = 0; page < 8; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(erases[page].offset, page * 0x10000);
        EXPECT_EQ(erases[page].length, 0x10000u);
        EXPECT_EQ(programs[page].offset, page * 0x10000);
        EXPECT_TRUE(programs[page].bytes == buffer);
        EXPECT_EQ(checks[2 * page].mode, 0);
        EXPECT_EQ(checks[2 * page].result, 0xFF);
        EXPECT_EQ(checks[2 * page + 1].mode, 2);
        EXPECT_EQ(checks[2 * page + 1].length, 4096u);
    }
}

TEST_F(DiagTaskTest, RetryReconnectsAndStartsAgainAtTheFirstTest) {
    ASSERT_TRUE(Start("am29f040"));
    ASSERT_TRUE(cartridge.Control("fault status erase-sector 196 1")); // the first erase only
    recorder.answer(Message::ErrorReportScreen, 1);
    EXPECT_EQ(Run(QVCommandLine::ShortDiag), 110);
    EXPECT_EQ(ErrorReports(), std::vector<int>{196});
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(CountOf(lines, "--- Test 1 / 15 ---"), 2u);
    EXPECT_EQ(CountOf(lines, "--- Test 5 / 15 ---"), 2u) << "the pattern's first erase failed";
    EXPECT_EQ(CountOf(lines, "--- Test 6 / 15 ---"), 1u);
    EXPECT_EQ(Of(Message::SuccessScreen).size(), 1u);
}

TEST_F(DiagTaskTest, AStationThatCannotBeFoundAgainIsReportedAsNoStation) {
    qvtest::ScopedEnvironment noSerialPorts("QV_SERIAL_PORTS", cartridge.File("no-such-port").c_str());
    ASSERT_TRUE(Start("am29f040"));
    Before(3, 15, "unplug");
    recorder.answer(Message::ErrorReportScreen, 1);
    recorder.answer(Message::ErrorReportScreen, 0);
    EXPECT_EQ(Run(QVCommandLine::ShortDiag), 220);
    const std::vector<int> reports = ErrorReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1], 220);
}

TEST_F(DiagTaskTest, LoopingKindsRepeatTheListUntilATestFails) {
    qvserver::testing::QvServerProcess server(std::string(QV_BIN_DIR) + "/qvserver", cartridge.Folder().Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    server.WriteFile("check.html", "ok");
    struct Case {
        QVCommandLine::DiagMode kind;
        int count;
        size_t webChecks; // the long list reaches for the web once per run
    } cases[] = {{QVCommandLine::LoopingShortDiag, 15, 2}, {QVCommandLine::LoopingLongDiag, 24, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        NewCase();
        const size_t requestsBefore = server.Requests().size();
        EmulatedCartridge station;
        station.UseSample("am29f040");
        ASSERT_TRUE(station.Start());
        ControlLinesTo(station);
        config::main().setValue("acp-diag-connection", server.Url("/check.html"));
        // The final write of the second list fails.
        Before(c.count, c.count, "fault status write 195 1", 2);
        EXPECT_EQ(Run(c.kind), 195);
        EXPECT_EQ(ErrorReports(), std::vector<int>{195});
        EXPECT_TRUE(Of(Message::SuccessScreen).empty());
        const std::vector<std::string> lines = LogLines();
        const std::string first = "--- Test 1 / " + std::to_string(c.count) + " ---";
        EXPECT_EQ(CountOf(lines, first), 2u);
        EXPECT_EQ(server.Requests().size() - requestsBefore, c.webChecks);
        ControlLinesTo(cartridge);
    }
}

TEST_F(DiagTaskTest, WebTestLogsTheAnswerAndNeverFailsTheRun) {
    qvserver::testing::QvServerProcess server(std::string(QV_BIN_DIR) + "/qvserver", cartridge.Folder().Path());
    ASSERT_TRUE(server.Started()) << server.StartError();
    server.WriteFile("check.html", "ok");
    ASSERT_TRUE(Start("am29f040"));
    const std::string url = server.Url("/check.html");
    struct Case {
        const char* rule;
        const char* timeout;
        std::string logLine;
    } cases[] = {
        {"", nullptr, "ZirAZI connection test to " + url + " passed"},
        {"/check.html status=503\n", nullptr, "ZirAZI connection test to " + url + " failed with status code 503"},
        {"/check.html delay=5000\n", "1", "ZirAZI connection test to " + url + " failed with status code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        NewCase();
        server.SetRules(c.rule);
        config::main().setValue("acp-diag-connection", url);
        config::main().setValue("acp-diag-timeout", c.timeout != nullptr ? c.timeout : "0");
        EXPECT_EQ(Run(QVCommandLine::ShortDiag), 110);
        EXPECT_TRUE(Contains(LogLines(), c.logLine));
        ASSERT_FALSE(server.Requests().empty());
        EXPECT_EQ(server.Requests().back().method, "HEAD");
    }
}

TEST_F(DiagTaskTest, UnknownChipSelectIsRefused) {
    QVCommandLine::get()->AddChipSelect(3);
    ASSERT_TRUE(Start("am29f040"));
    EXPECT_EQ(Run(QVCommandLine::ShortDiag), 139);
    EXPECT_EQ(ErrorReports(), std::vector<int>{139});
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(Contains(lines, "Error Unknown Chip Select (3)"));
    EXPECT_FALSE(Contains(lines, "--- Test 1 / 15 ---"));
}

TEST_F(DiagTaskTest, AnUpdateChosenAtTheVersionCheckEndsTheRunUntested) {
    ASSERT_TRUE(Start("am29f040"));
    versionCheckStops = true;
    EXPECT_EQ(Run(QVCommandLine::ShortDiag), 240) << "not passed: nothing was tested";
    EXPECT_TRUE(Of(Message::SuccessScreen).empty());
    EXPECT_TRUE(ErrorReports().empty());
    EXPECT_FALSE(Contains(LogLines(), "DiagInitialize"));
    EXPECT_EQ(Setting("successful-installation-flag"), -1);
}

// The engine task gives the diagnostics the version check of its sessions,
// unforced; an update chosen there ends the run untested.
TEST_F(DiagTaskTest, TheEngineTaskHandsItsVersionCheckToTheDiagnostics) {
    Ref<CEngineTask> engineTask = Ref<CEngineTask>::Adopt(new CEngineTask(callback, clock));
    int checks = 0;
    bool forced = true;
    engineTask->SetVersionCheck([&](EngineReporter&, bool force, const std::function<bool()>&) {
        ++checks;
        forced = force;
        return true;
    });
    engineTask->RunDiagnostics();
    ASSERT_TRUE(recorder.waitFor(Message::CommandComplete));
    EXPECT_EQ(Of(Message::CommandComplete)[0].number, 240);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(forced);
    engineTask->ShutdownThread(0xFFFFFFFFul);
}

// The final write puts each record on the chip its address names, whichever
// chip select is under test: the image's records of chip select 5 land on
// chip select 5, never at the same offsets of the chip tested.
TEST_F(DiagTaskTest, FinalWriteFollowsTheRecordsWindowsNotTheChipSelectUnderTest) {
    QVCommandLine::get()->AddChipSelect(0);
    ASSERT_TRUE(Start("am29f032b-x4"));
    ASSERT_EQ(Run(QVCommandLine::ShortDiag), 110);
    ExpectFinalImage(cartridge.ReadChip("am29f032b-x4-cs5.bin"));
    EXPECT_TRUE(AllErased(cartridge.ReadChip("am29f032b-x4-cs0.bin")));
}

// A clock whose first pause asks the run to stop, as a quit would.
class StopOnSleepClock : public ManualClock {
public:
    void SleepMs(unsigned long milliseconds) override {
        slept += milliseconds;
        ManualClock::SleepMs(milliseconds);
        if (task != nullptr) {
            task->ShutdownThread(0); // from the task's own thread: only asks
        }
    }
    CDiagTask* task = nullptr;
    unsigned long slept = 0;
};

TEST_F(DiagTaskTest, AStopCutsThePowerCyclePauseShort) {
    ASSERT_TRUE(Start("am29f040"));
    StopOnSleepClock pauses;
    task = std::make_unique<CDiagTask>(callback, pauses, nullptr, std::make_shared<ZPKRecordSource>());
    pauses.task = task.get();
    EXPECT_EQ(Run(QVCommandLine::ShortDiag), 240);
    EXPECT_LT(pauses.slept, 3000u);
    EXPECT_GT(pauses.slept, 0u);
    EXPECT_TRUE(ErrorReports().empty());
    EXPECT_TRUE(Contains(LogLines(), "--- Test 10 / 15 ---"));
    task.reset();
}

// A clock that moves on a little each time it is read, so that every test
// takes time.
class TickingClock : public ManualClock {
public:
    uint64_t NowMs() override {
        Advance(50);
        return ManualClock::NowMs();
    }
};

TEST_F(DiagTaskTest, APassedRunTeachesTheEstimateOfTheNext) {
    ASSERT_TRUE(Start("am29f040"));
    TickingClock ticking;
    // The callback sends a changed estimate only a third of a second after
    // the last one: it keeps the same time.
    Ref<EngineReporter> timed = Ref<EngineReporter>::Adopt(new EngineReporter(recorder, ticking));
    task = std::make_unique<CDiagTask>(timed, ticking, nullptr, std::make_shared<ZPKRecordSource>());
    ASSERT_EQ(Run(QVCommandLine::ShortDiag), 110);
    for (const Received& m : Of(Message::Progress)) {
        EXPECT_LE(m.seconds, 0) << "nothing learned yet";
    }
    recorder.reset();
    ASSERT_EQ(Run(QVCommandLine::ShortDiag), 110);
    long last = 0;
    for (int index = 0; index < 15; ++index) {
        char key[32];
        std::snprintf(key, sizeof key, "diags-01-a4-4-%03d", index);
        const long time = Setting(key);
        EXPECT_GE(time, last) << key;
        last = time;
    }
    EXPECT_GT(last, 0);
    const std::vector<Received> progress = Of(Message::Progress);
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](const Received& m) { return m.seconds > 0; }))
        << "the second run estimates the time left";
    task.reset();
}

} // namespace
} // namespace cartridgetest
