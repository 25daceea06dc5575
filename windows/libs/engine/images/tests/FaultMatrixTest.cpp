// Burn, save and verify against a station that fails them: the cartridge
// pulled early, midway and late, a sagging supply, the station unplugged or
// killed, writes the station acknowledges without making them, reads it
// garbles on the way back and checksums it gives wrong for one sector. Each
// run ends with its error within the time-outs, never with 110 and data that
// differs from the chip, never at the cost of the user's image file, and the
// run after the fault is cleared works. Burns go by what changed: onto an
// erased cartridge (Burn), and onto one that holds an older image with a
// tenth of its sectors different (Update); a burn that failed never leaves a
// valid information block over content other than the one it belongs to.
#include "engine/station/RIB.h"

#include "CartridgeOperationFixture.h"
#include "ImageBuilder.h"
#include "ImageTestSupport.h"
#include "WholeFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace {

using qvtest::CartridgeContent;
using qvtest::CartridgeStation;
using qvtest::Message;
using qvtest::Received;

enum class Work { Burn, Update, Save, Verify };
enum class Fault {
    PullEarly,
    PullMidway,
    PullLate,
    PowerLow,
    Unplug,
    Kill,
    LoseOneWrite,
    LoseManyWrites,
    FlipTwoReads,
    FlipEveryRead,
    LieAboutASector,
};

struct FaultCase {
    const char* name;
    Work work;
    const char* cartridge; // a sample cartridge
    Fault fault;
    std::set<int> results; // what the faulted run may end with
};

// Where in the work the fault strikes: the first progress message (a burn's
// erase), or the first at or past a percentage. Messages sent by the flash
// thread hold it until the fault is in place.
int StrikesAtPercent(Fault fault) {
    switch (fault) {
    case Fault::PullEarly:
        return 0;
    case Fault::PullLate:
        return 90;
    case Fault::LoseOneWrite:
    case Fault::LoseManyWrites:
    case Fault::FlipTwoReads:
    case Fault::FlipEveryRead:
    case Fault::LieAboutASector:
        return 10;
    default:
        return 50;
    }
}

std::string NameOf(const ::testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name << " on " << fault.cartridge;
}

class FaultMatrixTest : public qvtest::CartridgeOperationTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        makeEngine(QVCommandLine::Burn);
        // The user agrees to erase a cartridge that holds content.
        recorder.answer(Message::ConfirmScreen, 1);
        startStation(GetParam().cartridge);
        chips = std::string(GetParam().cartridge) == "am29f040"
                    ? std::vector<CartridgeStation::Chip>{qvtest::kSmallChip}
                    : qvtest::kLargeChips;
        // Every chip full, so that the work runs evenly from 0 to 100%, with
        // a valid information block.
        std::vector<qvtest::ImageItem> items;
        for (size_t index = 0; index < chips.size(); ++index)
            items.push_back({chips[index].base, qvtest::content(chips[index].size, static_cast<unsigned>(index + 1))});
        items.back().bytes.replace(RIB::kWindowAddress - items.back().address, RIB::kWindowSize,
                                   qvtest::validInformationBlock(kPackageId));
        image = folder.Path() + "/game.zpk";
        qvtest::writeWholeFile(image, qvtest::zpk2Image(items));
        for (const auto& item : items)
            expected.put(item.address, item.bytes);
        if (GetParam().work != Work::Burn)
            for (size_t index = 0; index < chips.size(); ++index)
                station.setChip(chips[index], GetParam().work == Work::Update
                                                  ? older(items[index].bytes, chips[index].base)
                                                  : items[index].bytes);
        // The user's earlier image of the name a save writes.
        saved = folder.Path() + "/saved.zpk";
        qvtest::writeWholeFile(saved, kEarlierImage);
    }

    // The older image an update finds: every tenth 64 KiB sector differs,
    // and its information block names another package.
    static std::string older(std::string bytes, uint32_t base) {
        for (size_t sector = 0; sector * kSector < bytes.size(); sector += 10)
            bytes.replace(sector * kSector, kSector, qvtest::content(kSector, static_cast<unsigned>(100 + sector)));
        if (base == kWindowBase)
            bytes.replace(RIB::kWindowAddress - base, RIB::kWindowSize, qvtest::validInformationBlock(kPackageId + 1));
        return bytes;
    }

    int runOperation() {
        switch (GetParam().work) {
        case Work::Burn:
        case Work::Update:
            return run(&CEngine::ZPKRestore, image);
        case Work::Save:
            return run(&CEngine::ZPKSave, saved);
        default:
            return run(&CEngine::ZPKVerify, image);
        }
    }

    void strike() {
        switch (GetParam().fault) {
        case Fault::PullEarly:
        case Fault::PullMidway:
        case Fault::PullLate:
            EXPECT_TRUE(station.Control("pull"));
            break;
        case Fault::PowerLow:
            EXPECT_TRUE(station.Control("power low"));
            break;
        case Fault::Unplug:
            EXPECT_TRUE(station.Control("unplug"));
            break;
        case Fault::Kill:
            station.Process().Kill();
            break;
        case Fault::LoseOneWrite:
            EXPECT_TRUE(station.Control("fault lose-writes 1"));
            break;
        case Fault::LoseManyWrites:
            EXPECT_TRUE(station.Control("fault lose-writes 5000"));
            break;
        case Fault::FlipTwoReads:
            EXPECT_TRUE(station.Control("fault flip-reads 2"));
            break;
        case Fault::FlipEveryRead:
            EXPECT_TRUE(station.Control("fault flip-reads 1000000"));
            break;
        case Fault::LieAboutASector:
            // A sector of the last chip the old and the new image share.
            EXPECT_TRUE(station.Control("fault range-check-lie 5 0x31234"));
            break;
        }
    }

    void clear() {
        switch (GetParam().fault) {
        case Fault::PullEarly:
        case Fault::PullMidway:
        case Fault::PullLate:
            EXPECT_TRUE(station.Control("insert"));
            break;
        case Fault::PowerLow:
            EXPECT_TRUE(station.Control("power ok"));
            break;
        case Fault::Unplug:
            EXPECT_TRUE(station.Control("plug"));
            break;
        case Fault::Kill: {
            std::string error;
            ASSERT_TRUE(station.Start(error)) << error;
            break;
        }
        default:
            EXPECT_TRUE(station.Control("fault none"));
            break;
        }
    }

    // What the run left must be true: the chips or the image file hold what
    // they should, and a save that failed left the earlier image alone.
    void checkWhatTheRunLeft(int result) {
        switch (GetParam().work) {
        case Work::Burn:
        case Work::Update:
            if (result == 110) {
                EXPECT_EQ(station.content(chips), expected);
            }
            checkInformationBlock();
            break;
        case Work::Save:
            if (result == 110) {
                EXPECT_EQ(CartridgeContent::of(qvtest::readImageFile(saved)), expected);
            } else {
                EXPECT_EQ(qvtest::readWholeFile(saved), kEarlierImage) << "the user's image was touched";
            }
            break;
        case Work::Verify:
            break;
        }
    }

    // A valid information block vouches for the content it came with: the
    // new image's, or all of the older one's.
    void checkInformationBlock() {
        const std::string window =
            station.chip(chips.back()).substr(RIB::kWindowAddress - kWindowBase, RIB::kWindowSize);
        const auto bytes = reinterpret_cast<const uint8_t*>(window.data());
        if (!RIB::isValid(bytes, window.size()))
            return;
        const bool newer = RIB::packageId(bytes) == kPackageId;
        CartridgeContent olderContent;
        for (size_t index = 0; index < chips.size(); ++index)
            olderContent.put(chips[index].base,
                             older(expected.get(chips[index].base, chips[index].size), chips[index].base));
        EXPECT_EQ(station.content(chips), newer ? expected : olderContent) << "a valid information block";
    }

    static constexpr uint32_t kPackageId = 0x5150;
    static constexpr size_t kSector = 0x10000;
    // The window of chip select 5, which holds the information block.
    static constexpr uint32_t kWindowBase = 0x1400000;
    static constexpr const char* kEarlierImage = "the user's earlier image";
    std::vector<CartridgeStation::Chip> chips;
    std::string image;
    std::string saved;
    CartridgeContent expected;
};

TEST_P(FaultMatrixTest, EndsWithItsErrorAndTheNextRunWorks) {
    const int percent = StrikesAtPercent(GetParam().fault);
    recorder.whenReceived([percent](const Received& m) { return m.type == Message::Progress && m.percent >= percent; },
                          [this] { strike(); });
    const int faulted = runOperation();
    EXPECT_TRUE(GetParam().results.count(faulted)) << "ended with " << faulted;
    checkWhatTheRunLeft(faulted);

    clear();
    const int next = runOperation();
    EXPECT_EQ(next, 110);
    checkWhatTheRunLeft(next);
}

// Pulled, low power, no answer from the slot, the link gone.
const std::set<int> kPulled{161}, kLowPower{162}, kStationGone{163, 190, 191, 192, 220};
const std::set<int> kDidNotTake{195}, kGarbled{193}, kDone{110};

struct FaultKind {
    const char* name;
    Work work;
    Fault fault;
    const std::set<int>& results;
};
const FaultKind kKinds[] = {
    {"BurnPulledEarly", Work::Burn, Fault::PullEarly, kPulled},
    {"BurnPulledMidway", Work::Burn, Fault::PullMidway, kPulled},
    {"BurnPulledLate", Work::Burn, Fault::PullLate, kPulled},
    {"BurnLowPower", Work::Burn, Fault::PowerLow, kLowPower},
    {"BurnUnplugged", Work::Burn, Fault::Unplug, kStationGone},
    {"BurnStationKilled", Work::Burn, Fault::Kill, kStationGone},
    {"BurnLosesOneWrite", Work::Burn, Fault::LoseOneWrite, kDidNotTake},
    {"BurnLosesManyWrites", Work::Burn, Fault::LoseManyWrites, kDidNotTake},
    {"UpdatePulledEarly", Work::Update, Fault::PullEarly, kPulled},
    {"UpdatePulledMidway", Work::Update, Fault::PullMidway, kPulled},
    {"UpdatePulledLate", Work::Update, Fault::PullLate, kPulled},
    {"UpdateLowPower", Work::Update, Fault::PowerLow, kLowPower},
    {"UpdateStationKilled", Work::Update, Fault::Kill, kStationGone},
    {"UpdateLosesManyWrites", Work::Update, Fault::LoseManyWrites, kDidNotTake},
    {"UpdateStationLiesAboutASector", Work::Update, Fault::LieAboutASector, kDidNotTake},
    {"SavePulledEarly", Work::Save, Fault::PullEarly, kPulled},
    {"SavePulledMidway", Work::Save, Fault::PullMidway, kPulled},
    {"SavePulledLate", Work::Save, Fault::PullLate, kPulled},
    {"SaveLowPower", Work::Save, Fault::PowerLow, kLowPower},
    {"SaveUnplugged", Work::Save, Fault::Unplug, kStationGone},
    {"SaveStationKilled", Work::Save, Fault::Kill, kStationGone},
    {"SaveReadsTwoGarbledBlocksAgain", Work::Save, Fault::FlipTwoReads, kDone},
    {"SaveEveryReadGarbled", Work::Save, Fault::FlipEveryRead, kGarbled},
    {"VerifyPulledEarly", Work::Verify, Fault::PullEarly, kPulled},
    {"VerifyPulledMidway", Work::Verify, Fault::PullMidway, kPulled},
    {"VerifyPulledLate", Work::Verify, Fault::PullLate, kPulled},
    {"VerifyLowPower", Work::Verify, Fault::PowerLow, kLowPower},
    {"VerifyUnplugged", Work::Verify, Fault::Unplug, kStationGone},
    {"VerifyStationKilled", Work::Verify, Fault::Kill, kStationGone},
    {"VerifyReadsTwoGarbledBlocksAgain", Work::Verify, Fault::FlipTwoReads, kDone},
    {"VerifyEveryReadGarbled", Work::Verify, Fault::FlipEveryRead, kGarbled},
};

std::vector<FaultCase> CasesOn(const char* cartridge) {
    std::vector<FaultCase> cases;
    for (const FaultKind& kind : kKinds)
        cases.push_back({kind.name, kind.work, cartridge, kind.fault, kind.results});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OneChip, FaultMatrixTest, ::testing::ValuesIn(CasesOn("am29f040")), NameOf);
INSTANTIATE_TEST_SUITE_P(FourChips, FaultMatrixTest, ::testing::ValuesIn(CasesOn("am29f032b-x4")), NameOf);

} // namespace
