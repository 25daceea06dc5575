// Image conversion through the engine, as the program runs it: the layouts it
// makes, what it keeps, and that a failure never touches the original.
#include "engine/operations/CEngineTask.h"
#include "engine/operations/EngineRequest.h"

#include "utils/files/FileManager.h"

#include "CartridgeContent.h"
#include "EngineOperationFixture.h"
#include "Eventually.h"
#include "FileSizeLimit.h"
#include "ImageBuilder.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using qvtest::CartridgeContent;
using qvtest::Compression;
using qvtest::content;
using qvtest::erased;
using qvtest::ImageView;
using qvtest::Message;
using qvtest::readImageFile;
using qvtest::Received;
using qvtest::RecordView;
using qvtest::zpk1Image;
using qvtest::zpk1RecordHeader;
using qvtest::zpk2Image;

// The ZPK1 end record that closes every converted ZPK1 image. It is built once here, so each
// expected file below can append it.
const std::string kZPK1End = qvtest::zpk1EndRecord();

// Data with erased runs of every length that matters to the chunker (short
// ones stay in a record, 44 and more become gaps), longer than one chunk.
std::string contentWithBlankRuns(unsigned seed) {
    // The parts add up to 75556 bytes, which is more than one 0x8000-byte ZPK2 record. The erased
    // runs of 10 and 43 bytes must stay inside records, while the runs of 44 and 5000 must become
    // gaps between records.
    return content(100, seed) + erased(10) + content(50, seed + 1) + erased(43) + content(70000, seed + 2) +
           erased(44) + content(9, seed + 3) + erased(5000) + content(300, seed + 4);
}

// Each test starts with an engine made for the Convert run mode. It writes into the fixture's
// temporary folder and checks what the recorder caught from the run.
class ZPKConverterTest : public qvtest::EngineOperationTest {
protected:
    // The engine is remade in Convert mode before each test. Because of that, results and messages
    // from one test do not reach the next.
    void SetUp() override { makeEngine(QVCommandLine::Convert); }

    // Runs the engine's ZPKConvert on the given path and returns its result. The path can be
    // absolute or relative to the current directory.
    int convert(const std::string& path) { return run(&CEngine::ZPKConvert, path); }

    // The directory iterator gives names in no fixed order. The tests only compare this list with
    // an empty list or a one-name list, so the order never matters.
    std::vector<std::string> filesInFolder() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // A successful run: the two texts, the full bar at the end, no error report.
    void expectCompletedMessages() {
        // The texts travel through the station work queue and may come last.
        ASSERT_TRUE(recorder.waitForText(text("progress-text-complete")));
        // The two texts must be the only ones, and in this order. A repeated or extra text makes
        // the comparison fail.
        EXPECT_EQ(texts(),
                  (std::vector<std::string>{text("progress-text-converting"), text("progress-text-complete")}));
        EXPECT_TRUE(errorReports().empty());
        std::vector<Received> bars = progress();
        // The bar needs at least two updates: the opening clear and the closing 100%.
        ASSERT_GE(bars.size(), 2u);
        EXPECT_EQ(bars.front().percent, -1) << "the run begins by clearing the bar";
        EXPECT_EQ(bars.back().percent, 100);
        EXPECT_EQ(bars.back().seconds, 0);
        // Starts at the third update, so the opening clear of -1 is left out of the ordering
        // check.
        for (size_t i = 2; i < bars.size(); ++i)
            EXPECT_GE(bars[i].percent, bars[i - 1].percent) << "the bar never goes back";
    }
};

// A 100-byte record at 0x400010 is placed in the window that starts at 0x400000. It is preceded by
// 16 erased bytes, and then 12 erased bytes bring it to 128 bytes. The ZPK1 length field holds the
// length minus one, so it reads 0x7F.
TEST_F(ZPKConverterTest, RecordBecomesAWindowRecordFilledToAPowerOfTwo) {
    const std::string data = content(100, 7);
    std::string path = folder.Write("game.zpk", zpk2Image({{0x400010, data}}));
    // The permissions are set to something other than the default, so the check after the run can
    // only pass if the converter copies them.
    chmod(path.c_str(), 0640);

    ASSERT_EQ(convert(path), 110);
    EXPECT_EQ(folder.Read("game.zpk"),
              zpk1RecordHeader("00400000", "0000007F") + erased(16) + data + erased(12) + kZPK1End);
    expectCompletedMessages();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << "the converted file keeps the original's permissions";
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"game.zpk"}) << "nothing is left beside it";
}

// Two records at 0x100 share one address, and the later one, 1500 bytes, wins outright. None of
// the earlier 2000 bytes survive past it. The record at 0x1400000 + 3000 follows straight on from
// the first, so both land in one window of 3100 bytes, which is filled to 4096.
TEST_F(ZPKConverterTest, CompressedRecordsBecomeTheirDataAndALaterRecordReplacesOneAtTheSameAddress) {
    const std::string first(3000, 'a'), replaced(2000, 'b'), replacement(1500, 'c'), tail(100, 'd');
    std::string path = folder.Write(
        "game.zpk", zpk2Image({{0x1400000, first}, {0x100, replaced}, {0x100, replacement}, {0x1400000 + 3000, tail}},
                              Compression::On));
    // Makes sure the input really has compressed records. Without this, the test would only be
    // exercising raw ones.
    ASSERT_EQ(qvtest::readImageFile(path).records.front().type, ZPKRecord::CompressedData) << "the fixture compresses";

    ASSERT_EQ(convert(path), 110);
    ImageView converted = readImageFile(path);
    ASSERT_EQ(converted.result, 110);
    EXPECT_EQ(converted.version, 1);
    ASSERT_EQ(converted.records.size(), 2u) << "one record per window, in window order";
    EXPECT_EQ(converted.records[0].address, 0u);
    // The window at 0 runs from its base: 0x100 erased bytes, then 1500 bytes of replacement,
    // which ends at 1756. The rest is filled up to 2048, the next power of two.
    EXPECT_EQ(converted.records[0].data, erased(0x100) + replacement + erased(2048 - 0x100 - 1500));
    EXPECT_EQ(converted.records[1].address, 0x1400000u);
    EXPECT_EQ(converted.records[1].data, first + tail + erased(4096 - 3100));
}

// An image with no records gives a ZPK1 file that holds nothing but the end record.
TEST_F(ZPKConverterTest, ImageOfOnlyTheEndRecordBecomesJustTheEndRecord) {
    std::string path = folder.Write("empty.zpk", zpk2Image({}));
    ASSERT_EQ(convert(path), 110);
    EXPECT_EQ(folder.Read("empty.zpk"), kZPK1End);
    expectCompletedMessages();
}

// Converts ZPK1 to ZPK2 and then back again. The bytes at each address must match the original,
// with erased bytes counted as blank and so free to become gaps.
TEST_F(ZPKConverterTest, BothWaysKeepEveryNonBlankByteAtItsAddress) {
    std::string path = folder.Write("game.zpk", zpk1Image({
                                                    {0x000000, contentWithBlankRuns(1) + erased(20)},
                                                    {0x400000, content(0x9000, 2)},
                                                    {0x1400000, contentWithBlankRuns(3)},
                                                }));
    // The contents are taken from the original file before it is overwritten. Both directions are
    // compared against this snapshot.
    const CartridgeContent content = CartridgeContent::of(readImageFile(path));

    ASSERT_EQ(convert(path), 110);
    expectCompletedMessages();
    ImageView zpk2 = readImageFile(path);
    ASSERT_EQ(zpk2.result, 110);
    EXPECT_EQ(zpk2.version, 2);
    // In the converted ZPK2 header, the PackageId is 0xFFFFFFFF and the description is empty.
    EXPECT_EQ(zpk2.packageId, 0xFFFFFFFFu);
    EXPECT_EQ(zpk2.description, "");
    for (const RecordView& record : zpk2.records) {
        SCOPED_TRACE(testing::Message() << "record at " << record.address << ", " << record.length << " bytes");
        EXPECT_EQ(record.type, ZPKRecord::RawData);
        // Every ZPK2 record must be raw, no longer than 0x8000 bytes, and free of any run of 44
        // erased bytes.
        EXPECT_LE(record.length, 0x8000u);
        EXPECT_EQ(record.data.find(erased(44)), std::string::npos);
    }
    EXPECT_EQ(CartridgeContent::of(zpk2), content);

    // The recorder is cleared so that the second run's messages can be told apart from the first
    // run's.
    recorder.reset();
    ASSERT_EQ(convert(path), 110);
    ImageView zpk1 = readImageFile(path);
    ASSERT_EQ(zpk1.version, 1);
    EXPECT_EQ(CartridgeContent::of(zpk1), content);
    std::vector<std::pair<uint32_t, uint32_t>> records;
    for (const RecordView& record : zpk1.records)
        records.emplace_back(record.address, record.length);
    // The window lengths come from the data. At 0 there are 75556 + 20 bytes, which is more than
    // 0x10000, so the window is 0x20000. At 0x400000 there are 0x9000 bytes, which fits in
    // 0x10000.
    EXPECT_EQ(records,
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0x20000}, {0x400000, 0x10000}, {0x1400000, 0x20000}}))
        << "each window from its base, a power of two long";
}

// The two inputs touch at 0x400000, so together they form one contiguous run. The output must
// still split them at the window boundary into two records.
TEST_F(ZPKConverterTest, ZPK2RecordsNeverSpanTwoWindows) {
    const std::string data = content(0x300, 1);
    std::string path =
        folder.Write("game.zpk", zpk1Image({{0x3FFF00, data.substr(0, 0x100)}, {0x400000, data.substr(0x100)}}));
    ASSERT_EQ(convert(path), 110);
    ImageView image = readImageFile(path);
    ASSERT_EQ(image.records.size(), 2u);
    EXPECT_EQ(image.records[0].address, 0x3FFF00u);
    EXPECT_EQ(image.records[0].data, data.substr(0, 0x100));
    EXPECT_EQ(image.records[1].address, 0x400000u);
    EXPECT_EQ(image.records[1].data, data.substr(0x100));
}

TEST_F(ZPKConverterTest, RelativeFileNameIsConvertedInItsOwnFolder) {
    folder.Write("game.zpk", zpk2Image({{0, "ab"}}));
    // The working directory is changed for the run and set back afterwards. The relative name
    // "game.zpk" then resolves to the test folder.
    const std::string previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    int result = convert("game.zpk");
    std::filesystem::current_path(previous);
    ASSERT_EQ(result, 110);
    EXPECT_EQ(folder.Read("game.zpk"), zpk1RecordHeader("00000000", "00000001") + "ab" + kZPK1End);
}

// One input that conversion must refuse, together with the result it is expected to give.
struct FailureCase {
    const char* name;
    std::string image;
    int result;
};

std::vector<FailureCase> failureCases() {
    // Drops the last 100 bytes, which cuts into the record's data and its end record.
    std::string truncated = zpk2Image({{0, std::string(1000, 'x')}});
    truncated.resize(truncated.size() - 100);
    std::string zpk1Truncated = zpk1Image({{0, std::string(1000, 'x')}});
    // Keeps 500 of the 1000 data bytes that the header promises.
    zpk1Truncated.resize(500);
    return {
        {"NotAnImage", "hello, this is not a cartridge image", 118},
        {"TooShortForAMagic", "ZPK", 117},
        {"ZPK2DataCutShort", truncated, 116},
        {"ZPK1DataCutShort", zpk1Truncated, 116},
        {"ZPK2RecordInsideAZPK1File",
         zpk1Image({{0, "ab"}}).substr(0, 26) + "ZPK20000" + qvtest::hex8(0) + qvtest::hex8(1) + "cd", 118},
        {"RecordOutsideEveryWindow", zpk2Image({{0xC00000, "ab"}}), 115},
        {"RecordRunningOutOfItsWindow", zpk2Image({{0x3FFFF0, std::string(32, 'x')}}), 115},
        {"OverlappingRecords", zpk2Image({{0x100, std::string(64, 'x')}, {0x120, "ab"}}), 115},
    };
}

// Tells gtest to print a case by its name instead of dumping its bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) {
    *out << failure.name;
}

// The failure cases are run through the same fixture as the successful conversions.
class ConversionFailureTest : public ZPKConverterTest, public ::testing::WithParamInterface<FailureCase> {};

// For each bad image, the test checks four things: the result, exactly one error report carrying
// that same result, the original bytes left unchanged, and no temporary file left in the folder.
TEST_P(ConversionFailureTest, IsReportedAndLeavesTheOriginalUntouched) {
    const FailureCase& failure = GetParam();
    std::string path = folder.Write("game.zpk", failure.image);
    EXPECT_EQ(convert(path), failure.result);
    EXPECT_EQ(errorReports(), std::vector<int>{failure.result});
    EXPECT_EQ(folder.Read("game.zpk"), failure.image);
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"game.zpk"}) << "the new file is removed";
}

// Each case is named after its name field, so a failing case shows up by name.
INSTANTIATE_TEST_SUITE_P(Images, ConversionFailureTest, ::testing::ValuesIn(failureCases()),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The recorder's two queued answers drive the retry. Each attempt must raise its own report, and
// each report's text must contain the path and the system's reason.
TEST_F(ZPKConverterTest, MissingFileIsReportedAndRetriedOnRequest) {
    recorder.answer(Message::ErrorReportScreen, 1); // retry once, then give up
    recorder.answer(Message::ErrorReportScreen, 0);
    const std::string missing = folder.Path() + "/missing.zpk";
    EXPECT_EQ(convert(missing), 138);
    EXPECT_EQ(errorReports(), (std::vector<int>{138, 138}));
    // A run that never opened its input must not create any file in the folder.
    EXPECT_TRUE(filesInFolder().empty());
    for (const Received& m : recorder.messages()) {
        if (m.type == Message::ErrorReportScreen) {
            EXPECT_NE(m.text.find(missing + ": No such file or directory"), std::string::npos) << m.text;
        }
    }
}

// Each direction is run with the file size held at 0x10000, against 0x40000 bytes of data. Going
// to ZPK2 and going to ZPK1 must each report their own result, leave the original as it was, and
// leave no partial file.
TEST_F(ZPKConverterTest, FullDiskIsAnErrorAndLeavesTheOriginalUntouched) {
    struct Direction {
        const char* name;
        std::string image;
        int result;
    };
    const std::string data = content(0x40000, 5);
    for (const Direction& direction :
         {Direction{"to ZPK2", zpk1Image({{0, data}}), 127}, Direction{"to ZPK1", zpk2Image({{0, data}}), 119}}) {
        SCOPED_TRACE(direction.name);
        recorder.reset();
        std::string path = folder.Write("game.zpk", direction.image);
        int result;
        {
            // The size limit lasts only as long as this block. It is lifted before the folder is
            // read back.
            qvtest::FileSizeLimit limit(0x10000);
            result = convert(path);
        }
        EXPECT_EQ(result, direction.result);
        EXPECT_EQ(folder.Read("game.zpk"), direction.image);
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"game.zpk"});
    }
}

// The worker is made once and kept: a second conversion in the same run still
// writes no description and no PackageId.
TEST(ZPKConverterReuseTest, SecondConversionKeepsTheZPK2HeaderEmpty) {
    // The engine task is built by hand rather than through the fixture, so a single worker can be
    // started again and again.
    qvtest::TempAppData appData;
    qvtest::TemporaryFolder folder;
    qvtest::RecordingCallback& recorder = qvtest::RecordingCallback::instance();
    recorder.reset();
    // The command-line singleton is cleared before Convert mode is set, and cleared again at the
    // end. This keeps any state left by other tests out of this one.
    QVCommandLine::Shutdown();
    QVCommandLine::get()->runMode = QVCommandLine::Convert;
    Ref<EngineReporter> callback =
        Ref<EngineReporter>::Adopt(new EngineReporter(qvtest::RecordingCallback::instance()));
    Ref<CEngineTask> task =
        Ref<CEngineTask>::Adopt(new CEngineTask(callback, Clock::System(), EngineRequest(*QVCommandLine::get())));
    // The starting image carries a description and a PackageId. They are lost the first time it is
    // converted to ZPK1, so the ZPK2 written later must fall back to the empty description and
    // 0xFFFFFFFF.
    std::string path = folder.Write("game.zpk", zpk2Image({{0x400000, "abcd"}}, Compression::Off, "my game", 0x1234));

    // Each call restarts the converter slot on the same path. It waits for the completion message
    // and then for the task to stop being busy, so that the next start does not overlap the one
    // still running.
    auto convertAndWait = [&] {
        recorder.reset();
        task->StartWorker(CEngineTask::ConverterSlot, FileManager::makeLocation(path));
        ASSERT_TRUE(recorder.waitFor(Message::CommandComplete));
        ASSERT_TRUE(qvtest::Eventually([&] { return !task->Busy(); })) << "the worker never ended";
    };
    convertAndWait(); // to ZPK1
    convertAndWait(); // back to ZPK2
    ImageView image = readImageFile(path);
    EXPECT_EQ(image.version, 2);
    EXPECT_EQ(image.description, "");
    EXPECT_EQ(image.packageId, 0xFFFFFFFFu);
    convertAndWait(); // to ZPK1
    convertAndWait(); // to ZPK2 by the same worker
    image = readImageFile(path);
    EXPECT_EQ(image.description, "");
    EXPECT_EQ(image.packageId, 0xFFFFFFFFu);
    ASSERT_EQ(image.records.size(), 1u);
    EXPECT_EQ(image.records[0].data, "abcd");
    task->ShutdownThread(0xFFFFFFFFul);
    QVCommandLine::Shutdown();
}

} // namespace
