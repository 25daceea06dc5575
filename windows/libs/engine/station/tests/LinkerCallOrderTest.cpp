// Call-order rules of the linker and the cartridge check that a real station
// cannot show: which station kinds are tried in which order, how transfers are
// cut into device calls, what is refused before the device is called. The
// device is scripted.
#include "engine/core/LinkerType.h"
#include "engine/flash/CartridgePoller.h"
#include "engine/station/CLinker.h"

#include "CartridgeTestSupport.h"
#include "MockLinkerDevice.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"

#include "podlink/LinkerTypes.h"

#include <gtest/gtest.h>

#include <vector>

namespace cartridgetest {
namespace {

using ::testing::_;
using ::testing::DoAll;
using ::testing::InSequence;
using ::testing::Return;
using ::testing::SetArgPointee;

// What a scripted device answers when its type is not among the answering ones. UnopenedCase's
// Nothing shows that a search ending on it gives 220 from Connect.
constexpr int32_t kNoStation = 215;

// Hands out scripted devices and remembers which linker types were asked for.
class DeviceMaker {
public:
    // Every device made answers APIOpen with this status for the types in
    // answering, and with 215 (nothing there) for the others.
    explicit DeviceMaker(std::vector<int> answering = {}) : m_answering(std::move(answering)) {}

    // The factory captures this, so the DeviceMaker must outlive every CLinker built from it.
    // m_last points at a device the linker owns and is valid only while the linker keeps it.
    CLinker::DeviceFactory Factory() {
        return [this](int type, CLogger*) -> std::unique_ptr<LinkerDLLBase> {
            m_types.push_back(type);
            auto device = std::make_unique<NiceDevice>();
            const bool answers = std::find(m_answering.begin(), m_answering.end(), type) != m_answering.end();
            // Only the defaults are set, so tests can still add EXPECT_CALLs on Last() after
            // Connect.
            ON_CALL(*device, APIOpen()).WillByDefault(Return(answers ? 110 : kNoStation));
            ON_CALL(*device, DiscoverComPort(_, _)).WillByDefault(Return(answers ? 110 : kNoStation));
            m_last = device.get();
            return device;
        };
    }
    const std::vector<int>& Types() const { return m_types; }
    // Dereferences the last device made; calling it before the factory has run dereferences null.
    NiceDevice& Last() { return *m_last; }

private:
    std::vector<int> m_answering;
    std::vector<int> m_types;
    NiceDevice* m_last = nullptr;
};

// A 4 MiB chip of 64 sectors on every chip select, or one list per chip select.
std::unique_ptr<FlashDescriptor> Chip(std::vector<uint16_t> chipSelects = {0xFFFF}, uint32_t sectors = 64,
                                      bool chipErase = true) {
    // 64 sectors of 0x10000 bytes give 4 MiB per chip select, the size the bounds tests rely on.
    auto descriptor = std::make_unique<FlashDescriptor>();
    descriptor->name = "Test chip";
    FlashSequenceList sequences;
    sequences.sequences[kSeqReadArray].strobes = {{0, 0xF0}};
    sequences.sequences[kSeqProgramByte].strobes = {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}};
    sequences.sequences[kSeqEraseSector].strobes = {{0x555, 0xAA}, {0x80000000, 0x30}};
    // Without chipErase the erase-chip sequence stays empty, which makes EraseAll fall back to
    // erasing sector by sector.
    if (chipErase) {
        sequences.sequences[kSeqEraseChip].strobes = {{0x555, 0xAA}, {0x555, 0x10}};
    }
    descriptor->sequenceLists.push_back(sequences);
    for (uint16_t chipSelect : chipSelects) {
        FlashSectorList list;
        list.chipSelect = chipSelect;
        for (uint32_t index = 0; index < sectors; ++index) {
            list.sectors.push_back({index * 0x10000, 0x10000});
        }
        descriptor->sectorLists.push_back(list);
    }
    return descriptor;
}

class LinkerCallOrderTest : public ::testing::Test {
protected:
    // LinkerType is global, and a successful Connect sets it (to 4 in
    // UsbStationFoundFirstStoresNothing), so it is reset before and after each test.
    void SetUp() override { LinkerType::Set(LinkerType::kNotSelected); }
    void TearDown() override { LinkerType::Set(LinkerType::kNotSelected); }

    // A linker connected to a scripted USB station, with the descriptor in
    // use and its first chip select active.
    NiceDevice& Connected(std::unique_ptr<FlashDescriptor> descriptor, std::vector<uint16_t> chipSelects = {5}) {
        // The fixture's maker answers only type 4, so Connect opens the USB station at the first
        // try.
        EXPECT_EQ(linker.Connect(nullptr, nullptr), 110);
        const uint16_t primary = chipSelects.front();
        linker.UseDescriptor(std::move(descriptor), std::move(chipSelects));
        EXPECT_EQ(linker.SelectChipSelect(primary), 110);
        return maker.Last();
    }

    // Declared first, so it is constructed before the devices the linker makes and outlives the
    // linker.
    MockLinkerDevice::SucceedByDefault succeed;
    // Stores linker kind 1, which the search tries right after USB.
    CartridgeSettings settings{"<nvPair><Linker>1</Linker></nvPair>\n"};
    // Declared before linker, because the linker's factory captures this maker.
    DeviceMaker maker{{4}};
    CLinker linker{nullptr, maker.Factory()};
};

TEST_F(LinkerCallOrderTest, SearchTriesUsbThenTheStoredKindThenTheOtherOnce) {
    DeviceMaker nothing;
    CLinker searching(nullptr, nothing.Factory());
    EXPECT_EQ(searching.Connect(nullptr, nullptr), Status::NoStation);
    // Type 4 (USB) is tried first, then 1 from the settings, then the other serial kind 3; each is
    // tried once.
    EXPECT_EQ((std::vector<int>{4, 1, 3}), nothing.Types());
    EXPECT_EQ(LinkerType::Get(), LinkerType::kNotSelected) << "a failed search keeps no device";
    EXPECT_FALSE(settings.SettingsSaved());
}

TEST_F(LinkerCallOrderTest, UsbStationFoundFirstStoresNothing) {
    EXPECT_EQ(linker.Connect(nullptr, nullptr), 110);
    EXPECT_EQ((std::vector<int>{4}), maker.Types());
    EXPECT_TRUE(linker.IsOpen());
    EXPECT_EQ(LinkerType::Get(), 4);
    EXPECT_FALSE(settings.SettingsSaved());
    // A USB station leaves no serial port or baud rate in the config.
    for (const char* key : {"CommPort", "CommBaud2001", "CommBaud2002"}) {
        long value = 0;
        EXPECT_NE(config::main().getValue(key, value), 110) << key;
    }
}

TEST_F(LinkerCallOrderTest, EmptySlotAtConnectGives164) {
    DeviceMaker usb{{4}};
    CLinker empty(nullptr, [&](int type, CLogger* logger) {
        auto device = usb.Factory()(type, logger);
        // Set on the device just made, before Connect uses it: the slot reads empty after the
        // station opens.
        ON_CALL(usb.Last(), LinkGetPresence(_)).WillByDefault(DoAll(SetArgPointee<0>(0), Return(110)));
        return device;
    });
    EXPECT_EQ(empty.Connect(nullptr, nullptr), Status::NoCartridge);
    EXPECT_FALSE(empty.IsOpen());
}

// A search that finds no station ends with what the user can act on: a
// station or port refused to this user (216, every refused one named,
// although each try's subject replaces the one before), else a USB station
// that another program holds (217), else no station (220). A station found
// after a refusal is simply found.
struct UnopenedCase {
    const char* name;
    int32_t usb;    // what the USB device's APIOpen answers
    int32_t serial; // what both serial kinds' port searches answer
    int32_t result;
    std::string subject; // of 216; empty: not checked
};

void PrintTo(const UnopenedCase& c, std::ostream* out) {
    *out << c.name;
}

class UnopenedStationTest : public LinkerCallOrderTest, public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(UnopenedStationTest, SearchEndsWithWhatTheUserCanActOn) {
    const UnopenedCase& c = GetParam();
    // Each device says what it refused, as the device library does.
    auto answer = [](int32_t status, const char* subject) {
        return [status, subject] {
            if (status == Status::SerialPortNotPermitted || status == Status::StationInUse) {
                StatusSubject::Set(status, subject);
            }
            return status;
        };
    };
    CLinker searching(nullptr, [&](int type, CLogger*) -> std::unique_ptr<LinkerDLLBase> {
        auto device = std::make_unique<NiceDevice>();
        if (type == podlink::kKindUsb) {
            ON_CALL(*device, APIOpen()).WillByDefault(answer(c.usb, "/dev/bus/usb/001/002 advice"));
        } else {
            ON_CALL(*device, DiscoverComPort(_, _)).WillByDefault(answer(c.serial, "/dev/ttyUSB0 advice"));
        }
        return device;
    });
    EXPECT_EQ(searching.Connect(nullptr, nullptr), c.result);
    if (!c.subject.empty()) {
        EXPECT_EQ(StatusSubject::Of(Status::SerialPortNotPermitted), c.subject);
    }
}

// In UsbAndSerialRefused both subjects are kept, joined by "; ". In UsbInUseSerialRefused the
// serial refusal's 216 wins over the USB 217, and in UsbRefusedSerialFound the found serial
// station ends the search with 110.
INSTANTIATE_TEST_SUITE_P(Cases, UnopenedStationTest,
                         ::testing::Values(UnopenedCase{"UsbRefused", 216, 215, 216, "/dev/bus/usb/001/002 advice"},
                                           UnopenedCase{"UsbAndSerialRefused", 216, 216, 216,
                                                        "/dev/bus/usb/001/002 advice; /dev/ttyUSB0 advice"},
                                           UnopenedCase{"SerialRefused", 215, 216, 216, "/dev/ttyUSB0 advice"},
                                           UnopenedCase{"UsbInUse", 217, 215, 217, ""},
                                           UnopenedCase{"UsbInUseSerialRefused", 217, 216, 216, "/dev/ttyUSB0 advice"},
                                           UnopenedCase{"UsbRefusedSerialFound", 216, 110, 110, ""},
                                           UnopenedCase{"Nothing", 215, 215, 220, ""}),
                         [](const ::testing::TestParamInfo<UnopenedCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

TEST_F(LinkerCallOrderTest, LongReadIsCutIntoBlocksEachSplitAtItsBoundary) {
    NiceDevice& device = Connected(Chip());
    {
        InSequence order;
        // 10000 bytes from 0x0F00 are read as 4096-byte blocks. Each block is split where it
        // crosses a 0x1000 boundary: 0x0F00 to 0x1F00 becomes 0x100 + 0xF00, and the last block,
        // 0x2F00 to 0x3710, becomes 0x100 + 0x610. The pieces add up to 0x2710 = 10000.
        for (const auto& [address, length] : std::vector<std::pair<uint32_t, uint32_t>>{{0x0F00, 0x100},
                                                                                        {0x1000, 0xF00},
                                                                                        {0x1F00, 0x100},
                                                                                        {0x2000, 0xF00},
                                                                                        {0x2F00, 0x100},
                                                                                        {0x3000, 0x610}}) {
            EXPECT_CALL(device, LinkRead(address, length, _)).WillOnce(Return(110));
        }
    }
    std::vector<uint8_t> buffer(10000);
    EXPECT_EQ(linker.Read(0x0F00, buffer), 110);
}

TEST_F(LinkerCallOrderTest, WriteAcrossABoundaryBecomesTwoDeviceWrites) {
    NiceDevice& device = Connected(Chip());
    std::vector<uint8_t> data(0x200, 0x5A);
    {
        InSequence order;
        // 0x0F80 + 0x80 reaches the 0x1000 boundary, and the rest, 0x180 bytes, goes from the
        // matching offset of the caller's buffer.
        EXPECT_CALL(device, LinkWrite(0x0F80, 0x80, data.data())).WillOnce(Return(110));
        EXPECT_CALL(device, LinkWrite(0x1000, 0x180, data.data() + 0x80)).WillOnce(Return(110));
    }
    EXPECT_EQ(linker.Write(0x0F80, data), 110);
}

TEST_F(LinkerCallOrderTest, TransfersPastTheChipFailBeforeAnyDeviceCall) {
    // Chip select 0 of a cartridge with 4 MiB chips on 5 and 0: the whole
    // cartridge is 8 MiB, the chip only 4.
    NiceDevice& device = Connected(Chip({5, 0}), {5, 0});
    EXPECT_CALL(device, LinkRead(_, _, _)).Times(0);
    EXPECT_CALL(device, LinkWrite(_, _, _)).Times(0);
    EXPECT_CALL(device, LinkRangeCheck(_, _, _, _)).Times(0);
    EXPECT_CALL(device, LinkEraseSector(_)).Times(0);
    EXPECT_CALL(device, LinkSetMode(_)).Times(0);
    std::vector<uint8_t> buffer(0x100);
    uint16_t sum = 0;
    // 0x3FFF80 + 0x100 ends at 0x400080, 0x80 past the 4 MiB chip, so the read is refused whole
    // rather than cut short.
    EXPECT_EQ(linker.Read(0x3FFF80, buffer), 133);
    EXPECT_EQ(linker.Write(0x400000, {buffer.data(), 1}), 133);
    // 0xFFFFFF80 + 0x100 wraps past 2^32 to 0x80, which would otherwise look in range.
    EXPECT_EQ(linker.Write(0xFFFFFF80, buffer), 133) << "no wrap-around of the end";
    EXPECT_EQ(linker.RangeCheck(0x500000, 16, podlink::kRangeCheckErased, sum), 133);
    EXPECT_EQ(linker.EraseSector(0x400000), 133);
}

TEST_F(LinkerCallOrderTest, WithoutChipEraseEveryChipSelectIsErasedSectorBySector) {
    NiceDevice& device = Connected(Chip({5, 0}, 2, false), {5, 0});
    EXPECT_CALL(device, LinkEraseChip()).Times(0);
    {
        InSequence order;
        // Sectors of the active chip select 5 are erased first. Switching to 0 sends the command
        // sequences with the new chip select and a reset before its sectors are erased.
        EXPECT_CALL(device, LinkEraseSector(0x00000)).WillOnce(Return(110));
        EXPECT_CALL(device, LinkEraseSector(0x10000)).WillOnce(Return(110));
        EXPECT_CALL(device, LinkSendCommandSeq(_, _, 0)).Times(4);
        EXPECT_CALL(device, LinkReset()).WillOnce(Return(110));
        EXPECT_CALL(device, LinkEraseSector(0x00000)).WillOnce(Return(110));
        EXPECT_CALL(device, LinkEraseSector(0x10000)).WillOnce(Return(110));
        // The chip select that was active at the start is active again.
        EXPECT_CALL(device, LinkSendCommandSeq(_, _, 5)).Times(4);
        EXPECT_CALL(device, LinkReset()).WillOnce(Return(110));
    }
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    EXPECT_EQ(linker.EraseAll([&](uint32_t done, uint32_t total) { progress.emplace_back(done, total); }), 110);
    // Progress is reported once per sector over both chip selects, 2 + 2 = 4.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}), progress);
    EXPECT_EQ(linker.CurrentChipSelect(), 5);
}

TEST_F(LinkerCallOrderTest, ChipEraseErasesEveryChipOfTheCartridge) {
    NiceDevice& device = Connected(Chip({5, 0}), {5, 0});
    EXPECT_CALL(device, LinkEraseChip()).Times(2).WillRepeatedly(Return(110));
    EXPECT_CALL(device, LinkEraseSector(_)).Times(0);
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    EXPECT_EQ(linker.EraseAll([&](uint32_t done, uint32_t total) { progress.emplace_back(done, total); }), 110);
    // With a chip erase sequence, progress counts chips instead, one step per chip select.
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 2}, {2, 2}}), progress);
}

// A RAM is erased by writing its fill value over the sector, never past it.
TEST_F(LinkerCallOrderTest, FillingARamSectorStaysInsideTheSector) {
    // Starts with no sectors, then sets two 6000-byte sectors, 0 to 5999 and 6000 to 11999.
    auto ram = Chip({0xFFFF}, 0);
    // An empty erase-sector sequence with a fill value makes EraseSector write the fill instead of
    // calling the device's sector erase.
    ram->sequenceLists[0].sequences[kSeqEraseSector] = FlashSequence{};
    ram->sequenceLists[0].sequences[kSeqEraseSector].fillRam = 0xFF;
    ram->sectorLists[0].sectors = {{0, 6000}, {6000, 6000}};
    NiceDevice& device = Connected(std::move(ram));
    EXPECT_CALL(device, LinkEraseSector(_)).Times(0);
    {
        InSequence order;
        // Address 7000 lies in the second sector, so the fill starts at 6000, not 7000. The three
        // writes, 2192 + 1904 + 1904, cover exactly that sector's 6000 bytes.
        EXPECT_CALL(device, LinkWrite(6000, 2192, _)).WillOnce(Return(110)); // up to the block boundary
        EXPECT_CALL(device, LinkWrite(8192, 1904, _)).WillOnce(Return(110));
        EXPECT_CALL(device, LinkWrite(10096, 1904, _)).WillOnce(Return(110)); // the sector's last byte is 11999
    }
    EXPECT_EQ(linker.EraseSector(7000), 110);
}

TEST_F(LinkerCallOrderTest, ModeIsSentOnlyWhenItChanges) {
    NiceDevice& device = Connected(Chip());
    // Mode 6 goes to the device once, for the first read, and the second read finds it already
    // set.
    EXPECT_CALL(device, LinkSetMode(6)).Times(1);
    std::vector<uint8_t> buffer(16);
    EXPECT_EQ(linker.Read(0, buffer), 110);
    EXPECT_EQ(linker.Read(16, buffer), 110);
}

// ---- the cartridge check ------------------------------------------------------

struct PollCase {
    const char* name;
    int32_t presenceStatus;
    int presentAfter; // -1: the query leaves the flag as it was (1)
    int32_t powerStatus;
    // Filled by LinkMeasurePower's outputs; a state of 0xFF counts as tripped.
    uint8_t current, threshold, state;
    int32_t expected;
    bool flagged;
};

void PrintTo(const PollCase& c, std::ostream* out) {
    *out << c.name;
}

class PollerPrecedenceTest : public LinkerCallOrderTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollerPrecedenceTest, GivesTheCodeOfTheFirstRuleThatApplies) {
    const PollCase& c = GetParam();
    NiceDevice& device = Connected(Chip());
    if (c.presentAfter >= 0) {
        ON_CALL(device, LinkGetPresence(_))
            .WillByDefault(DoAll(SetArgPointee<0>(static_cast<uint8_t>(c.presentAfter)), Return(c.presenceStatus)));
    } else {
        ON_CALL(device, LinkGetPresence(_)).WillByDefault(Return(c.presenceStatus));
    }
    // Arguments 1, 3 and 4 of the power query receive current, threshold and state; the query is
    // for channel 0.
    ON_CALL(device, LinkMeasurePower(0, _, _, _, _))
        .WillByDefault(DoAll(SetArgPointee<1>(c.current), SetArgPointee<3>(c.threshold), SetArgPointee<4>(c.state),
                             Return(c.powerStatus)));
    CartridgePoller poller;
    EXPECT_EQ(c.expected, poller.Check(linker));
    EXPECT_EQ(c.flagged, poller.NoCartridge());
    // PollError keeps 110 unless the check flagged the cartridge, when it holds the same code
    // Check returned.
    EXPECT_EQ(c.flagged ? c.expected : 110, poller.PollError());
}

// An empty slot gives 161 even when the presence query failed, while a failed query with the flag
// left set gives 163, and 240 passes through. A station answering 129 to both queries always
// passes. Current equal to the threshold (0xE5) counts as low, as does state 0xFF, and power
// status 193 counts as good.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollerPrecedenceTest,
    ::testing::Values(PollCase{"Healthy", 110, 1, 110, 0x80, 0xE5, 1, 110, false},
                      PollCase{"EmptySlotWinsOverAFailedQuery", 191, 0, 110, 0x80, 0xE5, 1, 161, true},
                      PollCase{"FailedQueryWithTheFlagLeftSet", 191, -1, 110, 0x80, 0xE5, 1, 163, true},
                      PollCase{"AbandonedQuery", 240, -1, 110, 0x80, 0xE5, 1, 240, true},
                      PollCase{"StationThatCannotTellPassesAlways", 129, -1, 129, 0xFF, 0, 0xFF, 110, false},
                      PollCase{"PowerEqualToTheThresholdIsLow", 110, 1, 110, 0xE5, 0xE5, 1, 162, true},
                      PollCase{"TrippedDetectionIsLow", 110, 1, 110, 0x10, 0xE5, 0xFF, 162, true},
                      PollCase{"UnmeasurablePowerCountsAsGood", 110, 1, 193, 0xFF, 0, 0xFF, 110, false}),
    [](const ::testing::TestParamInfo<PollCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(LinkerCallOrderTest, CheckWithTheStationClosedChangesNothing) {
    NiceDevice& device = Connected(Chip());
    ON_CALL(device, LinkGetPresence(_)).WillByDefault(DoAll(SetArgPointee<0>(0), Return(110)));
    CartridgePoller poller;
    // The first check finds the slot empty, which sets the flag and stores 161.
    EXPECT_EQ(poller.Check(linker), 161);
    // Closing keeps the cartridge state, so the flag and error are expected to survive.
    linker.Close(CLinker::KeepCartridge::Yes);
    EXPECT_CALL(device, LinkGetPresence(_)).Times(0);
    // With the station closed the check does not query presence and returns 110, while the earlier
    // flag and 161 remain.
    EXPECT_EQ(poller.Check(linker), 110);
    EXPECT_TRUE(poller.NoCartridge());
    EXPECT_EQ(poller.PollError(), 161);
}

} // namespace
} // namespace cartridgetest
