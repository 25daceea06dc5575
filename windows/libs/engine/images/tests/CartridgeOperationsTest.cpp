// Restore, save and verify through the engine against the station emulator:
// what ends up on the cartridge and in the files, what the user is asked and
// told, and the failures.
#include "engine/operations/CEngineTask.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"

#include "CartridgeOperationFixture.h"
#include "Eventually.h"
#include "FileSizeLimit.h"
#include "ImageBuilder.h"
#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using qvtest::CartridgeContent;
using qvtest::Compression;
using qvtest::content;
using qvtest::erased;
using qvtest::ImageView;
using qvtest::kLargeChips;
using qvtest::kSmallChip;
using qvtest::Message;
using qvtest::readImageFile;
using qvtest::RecordView;
using qvtest::zpk2Image;

constexpr uint32_t kCs5 = 0x1400000;
// Where the information block's window lies in the chip on chip select 5.
constexpr uint32_t kInformationBlockOffset = 0x10000;
const std::string kSaved = "saved from cartridge";

class CartridgeOperationsTest : public qvtest::CartridgeOperationTest {
protected:
    void SetUp() override { makeEngine(QVCommandLine::Burn); }

    int restore(const std::string& path) { return run(&CEngine::ZPKRestore, path); }
    int save(const std::string& path) { return run(&CEngine::ZPKSave, path); }
    int verify(const std::string& path) { return run(&CEngine::ZPKVerify, path); }
    int convert(const std::string& path) { return run(&CEngine::ZPKConvert, path); }

    // The texts of the run among the expected ones, once the last of them
    // has arrived (it travels through the station work queue). The station
    // code may show texts of its own in between.
    std::vector<std::string> textsAmong(const std::vector<std::string>& expected) {
        EXPECT_TRUE(recorder.waitForText(expected.back())) << "no text '" << expected.back() << "'";
        std::vector<std::string> shown;
        for (const std::string& shownText : texts())
            if (std::find(expected.begin(), expected.end(), shownText) != expected.end())
                shown.push_back(shownText);
        return shown;
    }
    // The last percentage the progress bar showed.
    int lastPercent() {
        auto bars = progress();
        return bars.empty() ? -1 : bars.back().percent;
    }
    int count(Message messageType) {
        auto types = recorder.types();
        return static_cast<int>(std::count(types.begin(), types.end(), messageType));
    }
};

// Engineering mode, asked for on the command line or by the setting
// "engineering-mode", lets discovery take a descriptor of an engineering
// release; otherwise a cartridge that only such a descriptor knows is
// unknown (221). The setting only ever switches the mode on.
TEST_F(CartridgeOperationsTest, OnlyEngineeringModeTakesADescriptorOfAnEngineeringRelease) {
    std::string descriptor = appData.read("flash/am29f040.xml");
    const std::string qualified = "<ReleaseLevel>Qualified</ReleaseLevel>";
    ASSERT_NE(descriptor.find(qualified), std::string::npos);
    descriptor.replace(descriptor.find(qualified), qualified.size(), "<ReleaseLevel>Engineering</ReleaseLevel>");
    std::filesystem::remove_all(appData.dataDirectory().Path() + "/flash");
    appData.write("flash/am29f040.xml", descriptor);
    startStation("am29f040");
    const std::string image = folder.Write("game.zpk", zpk2Image({{kCs5 + 0x100, content(300, 5)}}));
    struct Case {
        const char* name;
        bool commandLine;
        const char* setting;
        int result;
    } cases[] = {
        {"Neither", false, "false", 221},
        {"CommandLine", true, "false", 110},
        {"Setting", false, "TRUE", 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.reset();
        QVCommandLine::get()->engineeringMode = c.commandLine;
        config::main().setValue("engineering-mode", c.setting);
        EXPECT_EQ(restore(image), c.result);
    }
}

// Records in file order with runs of erased bytes below and at the write
// path's blank-run length, over several station blocks, compressed.
std::string gameImage() {
    return zpk2Image({{kCs5, content(5000, 1) + erased(31) + content(100, 2) + erased(32) + content(3000, 3)},
                      {kCs5 + 0x20000, content(70000, 4)},
                      {kCs5 + 0x7FF00, content(0x100, 5)}},
                     Compression::On, "Dinosaur Adventure");
}

TEST_F(CartridgeOperationsTest, RestoredImageVerifiesAndSavesBackAndAChangedByteFailsVerify) {
    startStation("am29f040");
    const std::string image = folder.Write("game.zpk", gameImage());
    const CartridgeContent expected = CartridgeContent::of(readImageFile(image));

    ASSERT_EQ(restore(image), 110);
    const std::vector<std::string> restoreTexts{text("progress-text-linker"), text("progress-text-statuscheck"),
                                                text("progress-text-writing-prefix") + " Dinosaur Adventure",
                                                text("progress-text-complete")};
    EXPECT_EQ(textsAmong(restoreTexts), restoreTexts);
    EXPECT_TRUE(errorReports().empty());
    EXPECT_EQ(lastPercent(), 100);
    EXPECT_EQ(station.content({kSmallChip}), expected);

    recorder.reset();
    EXPECT_EQ(verify(image), 110);
    const std::vector<std::string> verifyTexts{text("progress-text-linker"), text("progress-text-statuscheck"),
                                               text("progress-text-verify"), text("progress-text-verify-ack")};
    EXPECT_EQ(textsAmong(verifyTexts), verifyTexts);
    EXPECT_EQ(lastPercent(), 100);

    recorder.reset();
    const std::string saved = folder.Path() + "/saved.zpk";
    ASSERT_EQ(save(saved), 110);
    const std::vector<std::string> saveTexts{text("progress-text-linker"), text("progress-text-statuscheck"),
                                             text("progress-text-savecart"), text("progress-text-complete")};
    EXPECT_EQ(textsAmong(saveTexts), saveTexts);
    EXPECT_EQ(lastPercent(), 100);
    ImageView savedImage = readImageFile(saved);
    ASSERT_EQ(savedImage.result, 110);
    EXPECT_EQ(savedImage.version, 2);
    EXPECT_EQ(savedImage.description, kSaved);
    EXPECT_EQ(savedImage.packageId, 0xFFFFFFFFu) << "no information block on this cartridge";
    for (const RecordView& record : savedImage.records) {
        SCOPED_TRACE(record.address);
        EXPECT_EQ(record.type, 2);
        EXPECT_LE(record.length, 0x8000u);
        EXPECT_EQ(record.data.find(erased(44)), std::string::npos);
    }
    EXPECT_EQ(CartridgeContent::of(savedImage), expected);
    EXPECT_EQ(verify(saved), 110) << "the saved image verifies against the cartridge";

    // The ZPK1 form of the saved image holds the same bytes at the same places.
    ASSERT_EQ(convert(saved), 110);
    ASSERT_EQ(readImageFile(saved).version, 1);
    EXPECT_EQ(verify(saved), 110);

    recorder.reset();
    station.setChipBytes(kSmallChip, 0x20010, std::string(1, static_cast<char>(~expected.get(kCs5 + 0x20010, 1)[0])));
    EXPECT_EQ(verify(image), 157);
    EXPECT_EQ(errorReports(), std::vector<int>{157});
    const std::vector<std::string> failed{text("progress-text-verify"), text("progress-text-verify-nack")};
    EXPECT_EQ(textsAmong(failed), failed);
}

struct EraseCase {
    const char* name;
    bool validInformationBlock;
    bool quiet;
    int answer; // to the erase question
    int questions;
    bool written;
};

void PrintTo(const EraseCase& eraseCase, std::ostream* out) {
    *out << eraseCase.name;
}

class RestoreEraseTest : public CartridgeOperationsTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(RestoreEraseTest, AsksOnlyForContentAndKeepsTheCartridgeWhenRefused) {
    const EraseCase& c = GetParam();
    startStation("am29f040");
    const std::string old = content(1000, 9);
    station.setChipBytes(kSmallChip, 0, old);
    if (c.validInformationBlock)
        station.setChipBytes(kSmallChip, kInformationBlockOffset, qvtest::validInformationBlock(7));
    const std::string before = station.chip(kSmallChip);
    QVCommandLine::get()->quietMode = c.quiet;
    recorder.answer(Message::ConfirmScreen, c.answer);
    const std::string data = content(300, 5);
    const std::string image = folder.Write("game.zpk", zpk2Image({{kCs5 + 0x100, data}}));

    EXPECT_EQ(restore(image), 110);
    EXPECT_EQ(count(Message::ConfirmScreen), c.questions);
    EXPECT_TRUE(errorReports().empty());
    if (c.written) {
        ASSERT_TRUE(recorder.waitForText(text("progress-text-complete")));
        EXPECT_EQ(station.chip(kSmallChip), erased(0x100) + data + erased(kSmallChip.size - 0x100 - 300))
            << "erased, then written";
    } else {
        EXPECT_EQ(station.chip(kSmallChip), before);
        auto shown = texts();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), text("progress-text-complete")), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cartridges, RestoreEraseTest,
                         ::testing::Values(EraseCase{"NoInformationBlockNoQuestion", false, false, 0, 0, true},
                                           EraseCase{"ContentErasedOnceTheUserAgrees", true, false, 1, 1, true},
                                           EraseCase{"RefusalLeavesTheCartridge", true, false, 0, 1, false},
                                           EraseCase{"QuietModeErasesWithoutAQuestion", true, true, 0, 0, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(CartridgeOperationsTest, ImageOfOnlyTheEndRecordErasesTheCartridge) {
    startStation("am29f040");
    station.setChipBytes(kSmallChip, 0x40000, content(5000, 3));
    const std::string image = folder.Write("empty.zpk", zpk2Image({}));
    ASSERT_EQ(restore(image), 110);
    EXPECT_EQ(station.chip(kSmallChip), erased(kSmallChip.size));
    // An image without a description is announced with the plain text.
    ASSERT_TRUE(recorder.waitForText(text("progress-text-writing")));
}

TEST_F(CartridgeOperationsTest, FailureIsReportedAndTheRetryStartsAgainFromTheStation) {
    startStation("am29f040");
    ASSERT_TRUE(station.Control("pull"));
    recorder.answer(Message::ErrorReportScreen, 1); // retry once, then give up
    recorder.answer(Message::ErrorReportScreen, 0);
    const std::string image = folder.Write("game.zpk", zpk2Image({{kCs5, "data"}}));

    const int result = restore(image);
    EXPECT_NE(result, 110);
    EXPECT_EQ(errorReports(), (std::vector<int>{result, result}));
    auto shown = texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), text("progress-text-linker")), 2);
    EXPECT_EQ(count(Message::CommandComplete), 1);
}

TEST_F(CartridgeOperationsTest, SavedErasedCartridgeIsHeaderAndEndRecord) {
    startStation("am29f040");
    const std::string saved = folder.Path() + "/blank.zpk";
    ASSERT_EQ(save(saved), 110);
    ImageView image = readImageFile(saved);
    EXPECT_EQ(image.result, 110);
    EXPECT_TRUE(image.records.empty());
    EXPECT_EQ(image.description, kSaved);
    EXPECT_EQ(image.packageId, 0xFFFFFFFFu);
    EXPECT_EQ(qvtest::readWholeFile(saved).size(), 316u);
}

TEST_F(CartridgeOperationsTest, SaveTakesThePackageIdFromAValidInformationBlock) {
    startStation("am29f040");
    station.setChipBytes(kSmallChip, 0x100, content(3000, 1));
    station.setChipBytes(kSmallChip, kInformationBlockOffset, qvtest::validInformationBlock(0x12345678));
    const std::string saved = folder.Path() + "/game.zpk";
    ASSERT_EQ(save(saved), 110);
    ImageView image = readImageFile(saved);
    EXPECT_EQ(image.packageId, 0x12345678u);
    EXPECT_EQ(CartridgeContent::of(image), station.content({kSmallChip}));
}

TEST_F(CartridgeOperationsTest, SaveReadsOnlyTheChipSelectsOfTheCommandLine) {
    startStation("am29f032b-x4");
    const std::string inChip0 = content(2000, 1), inChip5 = content(2000, 2);
    station.setChipBytes(kLargeChips[0], 0x100, inChip0);
    station.setChipBytes(kLargeChips[3], 0x100, inChip5);
    station.setChipBytes(kLargeChips[3], kInformationBlockOffset, qvtest::validInformationBlock(0x12345678));
    QVCommandLine::get()->AddChipSelect(0);

    const std::string saved = folder.Path() + "/chip0.zpk";
    ASSERT_EQ(save(saved), 110);
    ImageView image = readImageFile(saved);
    CartridgeContent expected;
    expected.put(0x100, inChip0);
    EXPECT_EQ(CartridgeContent::of(image), expected);
    EXPECT_EQ(image.packageId, 0xFFFFFFFFu) << "the information block lies on chip select 5, which was not read";
}

TEST_F(CartridgeOperationsTest, FullDiskWhileSavingIsAnError) {
    startStation("am29f040");
    station.setChip(kSmallChip, content(kSmallChip.size, 4));
    const std::string saved = folder.Path() + "/game.zpk";
    int result;
    {
        qvtest::FileSizeLimit limit(0x10000);
        result = save(saved);
    }
    EXPECT_EQ(result, 127);
    EXPECT_EQ(errorReports(), std::vector<int>{127});
    auto shown = texts();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), text("progress-text-complete")), 0);
}

// Records in descending order, one that repeats part of another, and an
// erased run inside the data that verify checks as blank instead of
// comparing it.
TEST_F(CartridgeOperationsTest, VerifySortsWhatTheImageCoversAndChecksTheRestIsBlank) {
    startStation("am29f040");
    const std::string low = content(100, 1) + erased(20) + content(100, 2);
    const std::string image = folder.Write("game.zpk", zpk2Image({{kCs5 + 0x30000, content(5000, 3)},
                                                                  {kCs5 + 0x10000, content(9000, 4)},
                                                                  {kCs5, low},
                                                                  {kCs5 + 16, low.substr(16, 10)}}));
    ASSERT_EQ(restore(image), 110);
    EXPECT_EQ(verify(image), 110);

    struct Change {
        const char* name;
        uint32_t offset;
    };
    for (const Change& change :
         {Change{"in the erased run inside the data", 100 + 5}, Change{"far from any record", kSmallChip.size - 1}}) {
        SCOPED_TRACE(change.name);
        ASSERT_EQ(restore(image), 110);
        station.setChipBytes(kSmallChip, change.offset, std::string(1, '\0'));
        recorder.reset();
        EXPECT_EQ(verify(image), 157);
        EXPECT_EQ(errorReports(), std::vector<int>{157});
    }
}

TEST_F(CartridgeOperationsTest, DamagedImageNeverVerifies) {
    startStation("am29f040");
    std::string image = zpk2Image({{kCs5, content(100, 1)}, {kCs5 + 0x1000, content(1000, 2)}});
    const std::string path = folder.Write("game.zpk", image);
    ASSERT_EQ(restore(path), 110);
    // The second record cut short: the cartridge holds more than the file
    // can vouch for.
    folder.Write("game.zpk", image.substr(0, image.size() - 48 - 500));
    recorder.reset();
    EXPECT_EQ(verify(path), 116);
    const std::vector<std::string> failed{text("progress-text-verify"), text("progress-text-verify-nack")};
    EXPECT_EQ(textsAmong(failed), failed);
}

// Chip 0 ends in data and chip 1 begins with data: the addresses run on, but
// no record or read may span the two chips (the station would refuse it).
TEST_F(CartridgeOperationsTest, DataRunningAcrossTwoChipsIsSavedAndVerifiedChipByChip) {
    startStation("am29f032b-x4");
    const std::string data = content(0x300, 1);
    station.setChipBytes(kLargeChips[0], 0x3FFF00, data.substr(0, 0x100));
    station.setChipBytes(kLargeChips[1], 0, data.substr(0x100));

    // The two chips concerned are enough to show how save cuts its records.
    QVCommandLine::get()->AddChipSelect(0);
    QVCommandLine::get()->AddChipSelect(1);
    const std::string saved = folder.Path() + "/saved.zpk";
    ASSERT_EQ(save(saved), 110);
    ImageView image = readImageFile(saved);
    std::vector<std::pair<uint32_t, uint32_t>> records;
    for (const RecordView& record : image.records)
        records.emplace_back(record.address, record.length);
    EXPECT_EQ(records, (std::vector<std::pair<uint32_t, uint32_t>>{{0x3FFF00, 0x100}, {0x400000, 0x200}}));

    const std::string spanning = folder.Write("spanning.zpk", zpk2Image({{0x3FFF00, data}}));
    EXPECT_EQ(verify(spanning), 110);
}

TEST_F(CartridgeOperationsTest, ARecordRunningAcrossTwoChipsIsRestoredChipByChip) {
    startStation("am29f032b-x4");
    const std::string data = content(0x300, 3);
    const std::string path = folder.Write("spanning.zpk", zpk2Image({{0x3FFF00, data}}));
    ASSERT_EQ(restore(path), 110);
    EXPECT_EQ(verify(path), 110);
}

// Each progress message holds up the station work until the program has
// shown it: none may repeat what the last one showed.
TEST_F(CartridgeOperationsTest, ProgressIsSentOnlyWhenItChanges) {
    startStation("am29f040");
    const std::string path = folder.Write("full.zpk", zpk2Image({{kCs5, content(kSmallChip.size, 7)}}));
    ASSERT_EQ(restore(path), 110);
    const std::string saved = folder.Path() + "/saved.zpk";
    ASSERT_EQ(save(saved), 110);
    const auto shown = progress();
    ASSERT_GT(shown.size(), 2u);
    for (size_t index = 1; index < shown.size(); ++index)
        EXPECT_FALSE(shown[index].percent == shown[index - 1].percent &&
                     shown[index].seconds == shown[index - 1].seconds)
            << "message " << index << " repeats " << shown[index].percent << "% " << shown[index].seconds << " s";
}

// A chip erase takes seconds to minutes with realistic timing: it shows
// progress from its start, by the time the chips are expected to take, but
// no time left: the erase's end is not the operation's, and the writes after
// it have not told their pace yet.
TEST_F(CartridgeOperationsTest, EraseShowsProgressFromTheStartAndNoTimeBeforeAPaceIsKnown) {
    // The erase of a full write: a change-only one erases nothing here.
    config::main().setValue("change-only-write", 0L);
    for (const char* sample : {"am29f040", "am29f032b-x4"}) {
        SCOPED_TRACE(sample);
        recorder.reset();
        startStation(sample);
        const std::string path = folder.Write("small.zpk", zpk2Image({{kCs5, content(100, 1)}}));
        // Past the progress throttle's interval after the run cleared the
        // display, so that the erase's first figures are not held back.
        recorder.whenReceived([](const qvtest::Received& m) { return m.type == Message::Progress && m.percent < 0; },
                              [this] { clock.Advance(1000); });
        ASSERT_EQ(restore(path), 110);
        // The first figures after the run cleared the display.
        const auto shown = progress();
        const auto first = std::find_if(shown.begin(), shown.end(), [](const auto& m) { return m.percent >= 0; });
        ASSERT_NE(first, shown.end());
        EXPECT_EQ(first->percent, 0);
        for (auto m = first; m != shown.end() && m->percent < 100; ++m)
            EXPECT_EQ(m->seconds, -1) << m->percent << " %: one block written tells no pace";
        station.Process().Kill();
    }
}

// A cancel during a burn stops after the station request in flight: the
// writes still queued are dropped, so the run ends at once rather than once
// the whole image is written, and the information block, which this image
// carries last, is never written.
TEST_F(CartridgeOperationsTest, CancelDuringABurnDropsTheQueuedWrites) {
    const qvtest::CartridgeStation::Chip chip{"sst39sf040-cs5.bin", kCs5, 0x80000};
    station.UseSample("sst39sf040");
    std::string error;
    // Realistic timing: the chip takes 14 us a byte, some 7 s for the image.
    ASSERT_TRUE(station.Start(error, {"--timing", "realistic"})) << error;
    const std::string first = content(kInformationBlockOffset, 1);
    const std::string path =
        folder.Write("full.zpk", zpk2Image({{kCs5, first},
                                            {kCs5 + kInformationBlockOffset + 0x8000, content(chip.size - 0x18000, 2)},
                                            {kCs5 + kInformationBlockOffset, qvtest::validInformationBlock(7)}}));
    engine->ZPKRestore(FileManager::makeLocation(path));
    // Once the first 32 KiB are written, most of the image is still to come.
    ASSERT_TRUE(
        qvtest::Eventually([&] { return station.chip(chip).substr(0x7000, 0x1000) == first.substr(0x7000, 0x1000); },
                           std::chrono::seconds(30)));
    engine->QuitAppReq();
    ASSERT_TRUE(recorder.waitFor(Message::DoQuit));
    for (const qvtest::Received& m : recorder.messages()) {
        if (m.type == Message::CommandComplete) {
            EXPECT_EQ(m.number, 240);
        }
    }
    const std::string written = station.chip(chip);
    EXPECT_TRUE(written.substr(kInformationBlockOffset, 0x8000) == erased(0x8000)) << "the information block";
    EXPECT_TRUE(written.substr(chip.size - 0x1000) == erased(0x1000)) << "the image's last writes were dropped";
}

TEST_F(CartridgeOperationsTest, FailedSaveWithoutAnEarlierImageLeavesWhatWasRead) {
    startStation("am29f040");
    station.setChip(kSmallChip, content(kSmallChip.size, 5));
    recorder.whenReceived([](const qvtest::Received& m) { return m.type == Message::Progress && m.percent >= 50; },
                          [this] { station.Control("pull"); });
    const std::string saved = folder.Path() + "/new.zpk";
    EXPECT_EQ(save(saved), 161);
    ImageView image = readImageFile(saved);
    EXPECT_EQ(image.result, 110) << "a valid image of what was read";
    const size_t read = CartridgeContent::of(image).nonBlankBytes();
    EXPECT_GT(read, 0u);
    EXPECT_LT(read, kSmallChip.size);
    EXPECT_EQ(CartridgeContent::of(image), [&] {
        CartridgeContent part;
        part.put(kCs5, station.chip(kSmallChip).substr(0, read));
        return part;
    }());
}

} // namespace
