// Burns that go by what changed, through the engine against the emulator:
// what the bus record shows the station did (sectors left alone, erased,
// programmed; the information block's sector erased first and programmed
// last; chips erased whole when most of them hold other content), what the
// cartridge holds afterwards, and the full erase and write where the station
// or the setting says so.
#include "engine/station/RIB.h"

#include "BusRecordReader.h"
#include "CartridgeOperationFixture.h"
#include "ImageBuilder.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <set>

namespace {

using qvstation::BusEvent;
using qvstation::BusEventKind;
using qvstation::BusRecordReader;
using qvtest::CartridgeContent;
using qvtest::CartridgeStation;
using qvtest::content;
using qvtest::erased;
using qvtest::ImageItem;
using qvtest::kLargeChips;
using qvtest::kSmallChip;

constexpr uint32_t kCs5 = 0x1400000;
constexpr uint32_t kSector = 0x10000;
constexpr uint32_t kWindowSector = (RIB::kWindowAddress - kCs5) / kSector;

// What the station did to the sectors of one chip select.
struct BusWork {
    std::set<uint32_t> erased, programmed;
    std::vector<uint32_t> order; // sectors in the order they were first erased or programmed
    size_t chipErases = 0;
};

BusWork WorkOn(const BusRecordReader& record, uint16_t chipSelect) {
    BusWork work;
    auto note = [&](uint32_t sector) {
        if (std::find(work.order.begin(), work.order.end(), sector) == work.order.end())
            work.order.push_back(sector);
    };
    for (const BusEvent& event : record.Events()) {
        if (event.chipSelect != chipSelect)
            continue;
        if (event.kind == BusEventKind::Erase && event.wholeChip) {
            ++work.chipErases;
        } else if (event.kind == BusEventKind::Erase) {
            work.erased.insert(event.offset / kSector);
            note(event.offset / kSector);
        } else if (event.kind == BusEventKind::Program) {
            work.programmed.insert(event.offset / kSector);
            note(event.offset / kSector);
        }
    }
    return work;
}

class ChangeOnlyBurnTest : public qvtest::CartridgeOperationTest {
protected:
    void SetUp() override {
        makeEngine(QVCommandLine::Burn);
        recorder.answer(qvtest::Message::ConfirmScreen, 1); // the user agrees to change the cartridge
        m_log = std::make_unique<CLogger>("QV2002.twx");
        m_log->LogTask()->SetQueueWait(20); // so that closing it is quick
        log = m_log.get();
    }
    void TearDown() override { closeLog(); }

    // The log's lines so far; the log is closed.
    std::vector<std::string> closeLog() {
        engine.reset();
        if (m_log)
            m_log->Shutdown();
        m_log.reset();
        log = nullptr;
        return appData.logLines();
    }

    // The image, written to a file; what the chips hold once it is burned.
    std::string imageOf(const std::vector<ImageItem>& items) {
        const std::string path = folder.Path() + "/image" + std::to_string(++m_images) + ".zpk";
        qvtest::writeWholeFile(path, qvtest::zpk2Image(items));
        return path;
    }
    static CartridgeContent contentOf(const std::vector<ImageItem>& items) {
        CartridgeContent bytes;
        for (const ImageItem& item : items)
            bytes.put(item.address, item.bytes);
        return bytes;
    }
    // Burns the image with the bus record on; the record.
    BusRecordReader burn(const std::string& path, int expected = 110) {
        const std::string bus = station.File("bus" + std::to_string(m_images) + ".txt");
        EXPECT_TRUE(station.Control("record start " + bus));
        EXPECT_EQ(run(&CEngine::ZPKRestore, path), expected);
        EXPECT_TRUE(station.Control("record stop"));
        BusRecordReader record;
        std::string error;
        EXPECT_TRUE(record.Read(bus, error)) << error;
        return record;
    }

private:
    int m_images = 0;
    std::unique_ptr<CLogger> m_log;
};

size_t CountMatching(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex wanted(pattern);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& line) { return std::regex_search(line, wanted); }));
}

// The small chip full, with an information block.
std::vector<ImageItem> SmallImage(unsigned seed) {
    std::string bytes = content(kSmallChip.size, seed);
    bytes.replace(RIB::kWindowAddress - kCs5, RIB::kWindowSize, qvtest::validInformationBlock(seed));
    return {{kCs5, bytes}};
}

TEST_F(ChangeOnlyBurnTest, OnlyTheChangedSectorsAreWrittenTheInformationBlockFirstErasedAndLastProgrammed) {
    startStation("am29f040");
    const std::vector<ImageItem> first = SmallImage(1);
    station.setChip(kSmallChip, first[0].bytes);
    std::vector<ImageItem> second = first;
    second[0].bytes.replace(5 * kSector + 100, 50, content(50, 9)); // sector 5
    second[0].bytes.replace(RIB::kWindowAddress - kCs5 + 400, 4, "new!");

    const BusWork work = WorkOn(burn(imageOf(second)), 5);
    EXPECT_EQ(station.content({kSmallChip}), contentOf(second));
    EXPECT_EQ(work.erased, (std::set<uint32_t>{kWindowSector, 5}));
    EXPECT_EQ(work.programmed, (std::set<uint32_t>{kWindowSector, 5}));
    EXPECT_EQ(work.order, (std::vector<uint32_t>{kWindowSector, 5})) << "the window's sector erased first";
    EXPECT_EQ(CountMatching(
                  closeLog(),
                  R"(Change-only write \[cs 5\]: 6 sectors kept, 2 erased, 2 programmed; about [1-9][0-9]* s saved)"),
              1u);
    const auto again = burn(imageOf(second)).Events();
    EXPECT_TRUE(std::none_of(again.begin(), again.end(), [](const BusEvent& e) {
        return e.kind == BusEventKind::Erase || e.kind == BusEventKind::Program;
    })) << "the same image again changes nothing";
    EXPECT_EQ(station.content({kSmallChip}), contentOf(second));
}

// What the chips held before, what the image wants, and what the station
// must have done for it.
struct WorkCase {
    const char* name;
    const char* sample;
    bool changeOnly;                       // the setting
    int heldSeed;                          // the content every chip held before; 0: erased
    bool imageFillsChip;                   // else the image has sector 0 and the information block only
    std::set<uint32_t> erased, programmed; // sectors of chip select 5
    size_t chipErases;                     // of chip select 5
    const char* control = "";              // an emulator control line before the burn, if any
};

void PrintTo(const WorkCase& c, std::ostream* out) {
    *out << c.name;
}

class ChangeOnlyWorkTest : public ChangeOnlyBurnTest, public ::testing::WithParamInterface<WorkCase> {};

TEST_P(ChangeOnlyWorkTest, ErasesAndProgramsOnlyWhatDiffers) {
    const WorkCase& c = GetParam();
    config::main().setValue("change-only-write", c.changeOnly ? 1L : 0L);
    startStation(c.sample);
    if (*c.control != 0) {
        ASSERT_TRUE(station.Control(c.control));
    }
    const bool large = std::string(c.sample) != "am29f040";
    const std::vector<CartridgeStation::Chip> chips = large ? kLargeChips : std::vector{kSmallChip};
    if (c.heldSeed != 0)
        for (const CartridgeStation::Chip& chip : chips)
            station.setChip(chip, content(chip.size, static_cast<unsigned>(c.heldSeed)));
    // Chip select 5 holds the window; the image's bytes there come from seed 1.
    const CartridgeStation::Chip& last = chips.back();
    std::string wanted = c.imageFillsChip ? content(last.size, 1) : content(kSector, 1);
    if (!c.imageFillsChip)
        wanted += std::string(RIB::kWindowAddress - kCs5 - kSector, '\xFF');
    wanted.replace(RIB::kWindowAddress - kCs5, RIB::kWindowSize, qvtest::validInformationBlock(1));
    const std::vector<ImageItem> image{{kCs5, wanted}};

    const BusWork work = WorkOn(burn(imageOf(image)), 5);
    CartridgeContent expected = contentOf(image);
    for (const CartridgeStation::Chip& chip : chips)
        if (chip.base != kCs5)
            expected.put(chip.base, erased(chip.size)); // what the image leaves out ends erased
    expected.put(kCs5 + static_cast<uint32_t>(wanted.size()), erased(last.size - static_cast<uint32_t>(wanted.size())));
    EXPECT_EQ(station.content(chips), expected);
    EXPECT_EQ(work.chipErases, c.chipErases);
    EXPECT_EQ(work.erased, c.erased);
    EXPECT_EQ(work.programmed, c.programmed);
}

std::set<uint32_t> Sectors(uint32_t from, uint32_t to) {
    std::set<uint32_t> sectors;
    for (uint32_t sector = from; sector < to; ++sector)
        sectors.insert(sector);
    return sectors;
}

const WorkCase kWorkCases[] = {
    // A blank chip: nothing is erased, only what has bytes is programmed.
    {"BlankChip", "am29f040", true, 0, false, {}, {0, kWindowSector}, 0},
    // The same content in sector 0; the rest must end erased, the window
    // rewritten since the cartridge changed.
    {"ImageLeavesSectorsErased", "am29f040", true, 1, false, Sectors(1, 8), {kWindowSector}, 0},
    // Other content everywhere on a chip whose erase is quicker whole than
    // by 64 sectors: the window's sector goes first, then the chip whole,
    // and every sector is programmed.
    {"OtherContentOnALargeChip", "am29f032b-x4", true, 2, true, {kWindowSector}, Sectors(0, 64), 1},
    // The setting off, or a station that cannot check ranges: the full
    // erase and write, even over the same content.
    {"SettingOff", "am29f040", false, 1, true, {}, Sectors(0, 8), 1},
    {"StationCannotCheckRanges", "am29f040", true, 1, true, {}, Sectors(0, 8), 1, "fault status range-check 129"},
};

INSTANTIATE_TEST_SUITE_P(Burns, ChangeOnlyWorkTest, ::testing::ValuesIn(kWorkCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A verify by the station's checksums reads back only the 4 KiB where the
// first difference lies, and never takes the station's word over its bytes.
struct ChecksumVerifyCase {
    const char* name;
    const char* control; // an emulator control line before the verify, if any
    uint32_t changed;    // a chip offset whose byte is flipped; 0 for none
    int result;
    const char* logged;     // a line the log must hold, if any
    uint32_t bytesReadBack; // at most
};

// The bytes any run reads to know the cartridge.
constexpr uint32_t kDiscoveryReads = 16;

void PrintTo(const ChecksumVerifyCase& c, std::ostream* out) {
    *out << c.name;
}

class ChecksumVerifyTest : public ChangeOnlyBurnTest, public ::testing::WithParamInterface<ChecksumVerifyCase> {};

TEST_P(ChecksumVerifyTest, ReadsBackOnlyWhereTheChecksumsDiffer) {
    const ChecksumVerifyCase& c = GetParam();
    config::main().setValue("verify-by-checksums", 1L);
    startStation("am29f040");
    // The image leaves the chip's last sector erased.
    std::vector<ImageItem> image = SmallImage(3);
    image[0].bytes.resize(7 * kSector);
    const std::string path = imageOf(image);
    station.setChip(kSmallChip, image[0].bytes + erased(kSector));
    if (c.changed != 0) {
        const char byte = station.chip(kSmallChip)[c.changed];
        station.setChipBytes(kSmallChip, c.changed, std::string(1, static_cast<char>(~byte)));
    }
    if (*c.control != 0) {
        ASSERT_TRUE(station.Control(c.control));
    }

    makeEngine(QVCommandLine::Verify);
    const std::string bus = station.File("verify.txt");
    ASSERT_TRUE(station.Control("record start " + bus));
    EXPECT_EQ(run(&CEngine::ZPKVerify, path), c.result);
    ASSERT_TRUE(station.Control("record stop"));
    BusRecordReader record;
    std::string error;
    ASSERT_TRUE(record.Read(bus, error)) << error;
    uint64_t readBack = 0;
    for (const BusEvent& event : record.Events())
        readBack += event.kind == BusEventKind::Read ? event.length : 0;
    EXPECT_LE(readBack, c.bytesReadBack + kDiscoveryReads);
    if (*c.logged != 0) {
        EXPECT_EQ(CountMatching(closeLog(), c.logged), 1u);
    }
}

const ChecksumVerifyCase kChecksumVerifyCases[] = {
    {"Same", "", 0, 110, "", 0},
    {"AByteDiffers", "", 0x20010, 157, "Data mismatch at 0x01420010", 0x1000},
    {"AByteWhereTheImageHasNone", "", 7 * kSector + 5, 157, "Data mismatch at 0x01470005", 0x1000},
    // The bytes agree but the station's checksums of them do not: no match.
    {"StationLiesOnceAboutASector", "fault range-check-lie 5 0x31234 1", 0, 157, "station's checksums", 0x1000},
    // Its reads of the sector fail their transfer checks then.
    {"StationAlwaysLiesAboutASector", "fault range-check-lie 5 0x31234", 0, 193, "", 3 * 0x1000},
};

INSTANTIATE_TEST_SUITE_P(Verifies, ChecksumVerifyTest, ::testing::ValuesIn(kChecksumVerifyCases),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
