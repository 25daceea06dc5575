// Web content sessions through the engine, against the stand-in server and
// the station emulator: what reaches the cartridge or the file, what the
// server is asked and told, what the user sees, and how failures and a quit
// end a session.
#include "BusRecordReader.h"
#include "Eventually.h"
#include "ImageBuilder.h"
#include "WebSessionFixture.h"

#include "engine/core/EngineMessage.h"
#include "engine/station/RIB.h"
#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

using qvtest::content;
using qvtest::erased;
using qvtest::kSmallChip;
using qvtest::Message;
using qvtest::readWholeFile;
using qvtest::zpk2Image;

constexpr uint32_t kCs5 = 0x1400000;
// Where the information block's window lies in the chip on chip select 5.
constexpr uint32_t kWindowOffset = RIB::kWindowAddress - kCs5;
constexpr uint32_t kWindowEnd = kWindowOffset + RIB::kWindowSize;
// The AM29F040's 64 KiB sectors; the window lies in the second.
constexpr uint32_t kSectorSize = 0x10000;
constexpr uint32_t kWindowSectorOffset = kWindowOffset / kSectorSize * kSectorSize;
// The sample image: a 268-byte header, then records of 48 + 0x8000 bytes;
// record 2 is the information block window.
constexpr size_t kSampleRecord = 48 + 0x8000;
constexpr size_t kAfterWindowRecord = 268 + 3 * kSampleRecord;

const std::string kContentPath = "/sample/write/content.zpk";

class WebSessionTest : public qvtest::WebSessionTest {
protected:
    std::string chipWindow() { return station.chip(kSmallChip).substr(kWindowOffset, RIB::kWindowSize); }
    std::string sampleBytes(uint32_t offset, size_t count) { return sampleContent().get(kCs5 + offset, count); }
    // Waits for the pages the session opened (the opener runs in the background).
    std::vector<std::string> openedPages(size_t count) {
        qvtest::Eventually([&] { return opened().size() >= count; }, std::chrono::seconds(5));
        return opened();
    }
};

TEST_F(WebSessionTest, WritesTheSampleWithTheInformationBlockLastAndReportsSuccess) {
    startStation("am29f040");
    const std::string bus = station.File("bus.txt");
    ASSERT_TRUE(station.Control("record start " + bus));
    recorder.answer(Message::SuccessScreen, 1);

    ASSERT_EQ(runSession(writeScript), 110);
    EXPECT_TRUE(errorReports().empty());
    EXPECT_EQ(station.content({kSmallChip}), sampleContent());
    EXPECT_EQ(count(Message::SuccessScreen), 1);
    EXPECT_EQ(openedPages(1), std::vector<std::string>{server.Url("/sample/write/done.htm")});
    auto texts = this->texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Quorva Test Game"), texts.end()) << "the display name";
    EXPECT_NE(std::find(texts.begin(), texts.end(), text("progress-text-complete")), texts.end());

    const auto reports = server.Journal().To("GET", "/sample/write/log.htm");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].QueryValue("result"), "110");
    for (const char* name : {"os", "version", "linker"}) {
        const std::string value = reports[0].QueryValue(name).value_or("");
        EXPECT_TRUE(!value.empty() && value.find('%') == std::string::npos) << name << " = " << value;
    }

    // Every byte of the information block window was programmed after
    // every byte outside its sector (a change-only write programs the
    // window's sector last, whole).
    qvstation::BusRecordReader record;
    std::string error;
    ASSERT_TRUE(record.Read(bus, error)) << error;
    const auto programmed = record.Programmed(5);
    auto inWindow = [](const auto& byte) {
        return byte.first >= kWindowOffset && byte.first < kWindowEnd;
    };
    auto inWindowSector = [](const auto& byte) {
        return byte.first >= kWindowSectorOffset && byte.first < kWindowSectorOffset + kSectorSize;
    };
    const auto firstInWindow = std::find_if(programmed.begin(), programmed.end(), inWindow);
    ASSERT_NE(firstInWindow, programmed.end());
    EXPECT_TRUE(std::all_of(firstInWindow, programmed.end(), inWindowSector));

    // The cartridge verifies against the image.
    makeEngine(QVCommandLine::Verify);
    EXPECT_EQ(run(&CEngine::ZPKVerify, sampleImagePath()), 110);
}

struct CutCase {
    const char* name;
    size_t cutAt;
    bool resumed;      // a cached part of 2080 bytes or more is resumed 2048 bytes early
    bool sectorsWhole; // the cut session wrote sectors whole before the cut
};

class CutSessionTest : public WebSessionTest, public ::testing::WithParamInterface<CutCase> {};

// The sectors of chip select 5 that the bus record shows programmed or
// erased.
std::set<uint32_t> TouchedSectors(const std::string& bus) {
    qvstation::BusRecordReader record;
    std::string error;
    EXPECT_TRUE(record.Read(bus, error)) << error;
    std::set<uint32_t> sectors;
    for (const auto& byte : record.Programmed(5))
        sectors.insert(byte.first / kSectorSize);
    for (const auto& erase : record.Of(qvstation::BusEventKind::Erase, 5))
        for (uint64_t at = erase.offset; at < uint64_t(erase.offset) + erase.length; at += kSectorSize)
            sectors.insert(static_cast<uint32_t>(at / kSectorSize));
    return sectors;
}

TEST_P(CutSessionTest, RetryResumesFromTheCachedPart) {
    const CutCase& c = GetParam();
    startStation("am29f040");
    server.SetRules(kContentPath + " first=1 cut=" + std::to_string(c.cutAt));
    recorder.answer(Message::ErrorReportScreen, 1); // retry once
    recorder.answer(Message::ErrorReportScreen, 0);
    // What the cut session left, and the retry's bus work.
    std::string left;
    const std::string retryBus = station.File("retry.txt");
    recorder.whenReceived([](const qvtest::Received& m) { return m.type == Message::ErrorReportScreen; },
                          [&] {
                              left = station.chip(kSmallChip);
                              EXPECT_TRUE(station.Control("record start " + retryBus));
                          });

    ASSERT_EQ(runSession(writeScript), 110);
    // The retry went on where the cut session left the cartridge right: a
    // sector that held what it should (but the information block's) is
    // neither erased nor programmed again.
    const std::string written = station.chip(kSmallChip);
    const std::set<uint32_t> touched = TouchedSectors(retryBus);
    bool someContentKept = false;
    for (uint32_t sector = 0; sector < kSmallChip.size / kSectorSize; ++sector) {
        const uint32_t at = sector * kSectorSize;
        if (at == kWindowSectorOffset || left.substr(at, kSectorSize) != written.substr(at, kSectorSize))
            continue;
        EXPECT_EQ(touched.count(sector), 0u) << "sector " << sector << " written again";
        someContentKept = someContentKept || written.substr(at, kSectorSize) != erased(kSectorSize);
    }
    EXPECT_EQ(someContentKept, c.sectorsWhole);
    EXPECT_EQ(errorReports(), std::vector<int>{137});
    EXPECT_EQ(reportedResults(), (std::vector<std::string>{"137", "110"}));
    EXPECT_EQ(station.content({kSmallChip}), sampleContent());
    const auto downloads = server.Journal().To("GET", kContentPath);
    ASSERT_EQ(downloads.size(), 2u);
    EXPECT_EQ(downloads[0].Header("Range"), std::nullopt);
    if (c.resumed) {
        EXPECT_EQ(downloads[1].Header("Range"), "bytes=" + std::to_string(c.cutAt - 2048) + "-");
        EXPECT_TRUE(downloads[1].Header("If-Range").has_value());
    } else {
        EXPECT_EQ(downloads[1].Header("Range"), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutSessionTest,
                         ::testing::Values(CutCase{"InTheHeader", 1000, false, false},
                                           CutCase{"InTheInformationBlock", 70000, true, false},
                                           CutCase{"NearTheEnd", 250000, true, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct BrokenStreamCase {
    const char* name;
    std::string rule;
    size_t breaksAt;
    int result; // 137 for a stream cut short, 115 for a record the image format refuses
};

void PrintTo(const BrokenStreamCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenStreamTest : public WebSessionTest, public ::testing::WithParamInterface<BrokenStreamCase> {};

// However the stream ends before its end record, the session fails, tells the
// server so, and leaves the information block unwritten although its record
// had arrived (and the station usually had time to write it while the server
// paused just before the break). What came before the break may or may not
// have reached the chip before the failure stopped the station work (on a
// loaded machine the pause may not be enough); nothing else ever does.
TEST_P(BrokenStreamTest, FailsWithoutWritingTheInformationBlock) {
    const BrokenStreamCase& c = GetParam();
    startStation("am29f040");
    server.SetRules(kContentPath + " " + c.rule + " pause=300@" + std::to_string(c.breaksAt - 8));

    EXPECT_EQ(runSession(writeScript), c.result);
    EXPECT_EQ(errorReports(), std::vector<int>{c.result});
    EXPECT_EQ(count(Message::SuccessScreen), 0);
    EXPECT_EQ(reportedResults(), std::vector<std::string>{std::to_string(c.result)});
    EXPECT_TRUE(chipWindow() == erased(RIB::kWindowSize)) << "the information block window is not written";
    const std::string chip = station.chip(kSmallChip);
    const std::string sample = sampleBytes(0, kSmallChip.size);
    size_t foreign = 0;
    for (size_t offset = 0; offset < chip.size(); ++offset)
        foreign += chip[offset] != sample[offset] && chip[offset] != '\xFF';
    EXPECT_EQ(foreign, 0u) << "bytes that are neither the image's nor erased";
}

INSTANTIATE_TEST_SUITE_P(Streams, BrokenStreamTest,
                         ::testing::Values(BrokenStreamCase{"CleanEarlyEnd", "end=200000", 200000, 137},
                                           BrokenStreamCase{"ChunkedEarlyEnd", "chunked end=200000", 200000, 137},
                                           BrokenStreamCase{"Cut", "cut=200000", 200000, 137},
                                           // The stored length of the record after the window's.
                                           BrokenStreamCase{"CorruptRecord",
                                                            "flip=" + std::to_string(kAfterWindowRecord + 16),
                                                            kAfterWindowRecord + 16, 115}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(WebSessionTest, ContentLargerThanTheCartridgeTouchesNothing) {
    startStation("am29f040");
    station.setChipBytes(kSmallChip, 0, content(1000, 9));
    station.setChipBytes(kSmallChip, kWindowOffset, qvtest::validInformationBlock(7));
    const std::string before = station.chip(kSmallChip);
    server.SetRules("/sample/write/session.xml zpk=content.zpk cartsize=524289 log=log.htm?result=%value%");
    recorder.answer(Message::ConfirmScreen, 1);

    EXPECT_EQ(runSession(writeScript), 177);
    EXPECT_TRUE(station.chip(kSmallChip) == before) << "the cartridge is as it was";
    EXPECT_EQ(count(Message::ConfirmScreen), 0) << "nothing to erase for";
    EXPECT_EQ(errorReports(), std::vector<int>{177});
    EXPECT_EQ(reportedResults(), std::vector<std::string>{"177"});
}

TEST_F(WebSessionTest, RefusedEraseKeepsTheCartridgeAndOpensTheConfiguredPage) {
    startStation("am29f040");
    station.setChipBytes(kSmallChip, 0, content(1000, 9));
    station.setChipBytes(kSmallChip, kWindowOffset, qvtest::validInformationBlock(7));
    const std::string before = station.chip(kSmallChip);
    config::main().setValue("cancel-on-erase-url", server.Url("/kept.htm?os=%osname%"));
    recorder.answer(Message::ConfirmScreen, 0);

    EXPECT_EQ(runSession(writeScript), 110);
    EXPECT_TRUE(station.chip(kSmallChip) == before) << "the cartridge is as it was";
    EXPECT_EQ(count(Message::ConfirmScreen), 1);
    EXPECT_EQ(count(Message::SuccessScreen), 0);
    EXPECT_TRUE(errorReports().empty());
    EXPECT_TRUE(reportedResults().empty()) << "the server is not told of a refusal";
    const auto pages = openedPages(1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].rfind(server.Url("/kept.htm?os="), 0), 0u) << pages[0];
    EXPECT_EQ(pages[0].find("%osname%"), std::string::npos);
}

struct DiskCase {
    const char* name;
    const char* rule;
    int result;
};

class DiskSessionTest : public WebSessionTest, public ::testing::WithParamInterface<DiskCase> {};

// No station: the image goes into the file, which replaces an earlier one only
// when the image came whole.
TEST_P(DiskSessionTest, ReplacesTheFileOnlyWithAWholeImage) {
    const DiskCase& c = GetParam();
    server.SetRules(kContentPath + " " + c.rule);
    const std::string output = folder.Write("out.zpk", "an earlier file");

    EXPECT_EQ(runDiskSession(writeScript, output), c.result);
    const std::string expected = c.result == 110 ? readWholeFile(sampleImagePath()) : "an earlier file";
    EXPECT_TRUE(readWholeFile(output) == expected) << "the output file holds the image or what stood there before";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() != ".tws")
            names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.zpk"}) << "nothing left beside it";
    EXPECT_TRUE(reportedResults().empty()) << "a to-disk session reports nothing";
    const auto bars = progress();
    ASSERT_FALSE(bars.empty());
    EXPECT_TRUE(std::all_of(bars.begin() + 1, bars.end(), [](const auto& bar) { return bar.phase == 1; }));
    if (c.result == 110) {
        EXPECT_EQ(bars.back().percent, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DiskSessionTest,
                         ::testing::Values(DiskCase{"Whole", "", 110}, DiskCase{"Cut", "cut=100000", 137},
                                           DiskCase{"CleanEarlyEnd", "end=100000", 137}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Records far apart on the cartridge: the bar follows the bytes received,
// so the second of three records shows two thirds, not the span's 100 (the
// end record's 100 is not sent again: the bar shows it already).
TEST_F(WebSessionTest, DiskProgressCountsTheBytesReceived) {
    server.WriteFile("far/content.zpk", zpk2Image({{kCs5, content(0x8000, 1)},
                                                   {kCs5 + 0x3F0000, content(0x8000, 2)},
                                                   {kCs5 + 0x8000, content(0x8000, 3)}}));
    server.WriteFile("far/session.xml", std::string("<m:message xmlns:m='") +
                                            "http://schemas.tollwick.example/qv/2002/08/" +
                                            "'><m:url m:type='zpk' m:cartsize='98304'>content.zpk</m:url></m:message>");
    ASSERT_EQ(runDiskSession(script('S', "/far/session.xml"), folder.Path() + "/far.zpk"), 110);
    std::vector<int> percents;
    for (const auto& bar : progress())
        if (bar.phase == 1)
            percents.push_back(bar.percent);
    EXPECT_EQ(percents, (std::vector<int>{1, 34, 67, 100}));
}

struct DisplayNameCase {
    const char* owner;
    const char* product;
    const char* shown; // null: the default text
};

TEST_F(WebSessionTest, ShowsTheScriptsDisplayNameOrTheDefaultText) {
    const DisplayNameCase cases[] = {{"Quorva", "Quorva Sample Game", "Quorva Sample Game"},
                                     {"Ann", "Space Game", "Ann's Space Game"},
                                     {"", "Space Game", "Space Game"},
                                     {"", "", nullptr}};
    for (const DisplayNameCase& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + " / " + c.product);
        recorder.reset();
        const std::string file = folder.Write("name.tws", std::string("Name:1\nS\n") + c.owner + "\n" + c.product +
                                                              "\n" + server.Url("/missing.xml") + "\n");
        EXPECT_EQ(runDiskSession(file, folder.Path() + "/name.zpk"), 137);
        const std::string expected = c.shown ? c.shown : text("progress-text-default-write");
        EXPECT_TRUE(recorder.waitForText(expected)) << expected;
    }
}

TEST_F(WebSessionTest, BrokenServerMessageEndsWith137AndALogLine) {
    server.WriteFile("broken/session.xml", std::string("<m:message xmlns:m='") +
                                               "http://schemas.tollwick.example/qv/2002/08/" +
                                               "'>\n<m:url m:type='zpk'>content.zpk</m:url>\n</m:mess>\n");
    EXPECT_EQ(runDiskSession(script('S', "/broken/session.xml"), folder.Path() + "/out.zpk"), 137);
    EXPECT_TRUE(server.Journal().To("GET", "/broken/content.zpk").empty()) << "a broken message is not acted on";
    const auto lines = closeLog();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "XML Parser error 'mismatched tag' at line 3"), 1) << [&] {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all;
    }();
}

struct StallCase {
    const char* name;
    std::string rule;
    std::string path; // the request that is held up
};

class QuitSessionTest : public WebSessionTest, public ::testing::WithParamInterface<StallCase> {};

// A quit while the server holds back its answer or the content ends the
// session at once (the server would keep it a minute): no error report, no
// completion, and DoQuit.
TEST_P(QuitSessionTest, QuitWhileTheServerStallsEndsPromptly) {
    const StallCase& c = GetParam();
    startStation("am29f040");
    server.SetRules(c.path + " " + c.rule);
    makeEngine(QVCommandLine::ClientToQV);
    engine->RunACP(FileManager::makeLocation(writeScript));
    ASSERT_TRUE(qvtest::Eventually([&] { return !server.Journal().To("GET", c.path).empty(); }));

    engine->QuitAppReq();
    EXPECT_TRUE(recorder.waitFor(Message::DoQuit));
    EXPECT_EQ(count(Message::CommandComplete), 0);
    EXPECT_TRUE(errorReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Stalls, QuitSessionTest,
                         ::testing::Values(StallCase{"Message", "delay=60000", "/sample/write/session.xml"},
                                           StallCase{"Content", "stall=60000", kContentPath},
                                           StallCase{"ContentBody", "throttle=1000", kContentPath}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
