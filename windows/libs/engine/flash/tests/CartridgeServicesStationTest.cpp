// The cartridge services end to end, against the emulator: open,
// erase (with the question when the cartridge holds content), write through
// the chunker, read back; a pulled cartridge, a sagging supply and a station
// that goes away; chip lists and how reads are cut.
#include "engine/core/LinkerType.h"
#include "engine/flash/CartridgeServices.h"

#include "CartridgeTestSupport.h"
#include "RecordingCallback.h"

#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace cartridgetest {
namespace {

using qvtest::Message;
using qvtest::Received;
using qvtest::RecordingCallback;

// Cartridge address where chip select 5's window starts. The information block at 0x1410000 and
// the offsets used below are measured from here.
constexpr uint32_t kChipSelect5 = 0x1400000;

Ref<ZPKRecord> Record(uint32_t address, const std::vector<uint8_t>& bytes) {
    // The bytes are copied into the record, so the caller's vector may go away before the write
    // runs.
    return ZPKRecord::CreateRaw(address, SharedBytes::Copy(bytes.data(), bytes.size()));
}

std::vector<uint8_t> Bytes(ZPKRecord& record) {
    const Ref<SharedBytes> data = record.data();
    // Copies the record's data into a vector so it can be compared with ==.
    return std::vector<uint8_t>(data->data(), data->data() + data->size());
}

class CartridgeServicesStationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder is one shared instance, so messages and queued answers left by an earlier
        // test are cleared here.
        recorder.reset();
        settings.UseShippedDescriptors();
    }
    void TearDown() override {
        // The services are shut down before they are destroyed. LinkerType is a global, so it is
        // put back to unselected for the next test.
        task->Shutdown();
        task.reset();
        LinkerType::Set(LinkerType::kNotSelected);
    }

    bool StartWith(const std::string& sample, const std::string& chipFile = "",
                   const std::vector<uint8_t>& contents = {}) {
        cartridge.UseSample(sample);
        // The chip file is written before Start, so the emulator comes up holding those contents.
        if (!chipFile.empty()) {
            cartridge.WriteChip(chipFile, contents);
        }
        return cartridge.Start();
    }

    std::vector<uint8_t> ReadBack(uint32_t address, uint32_t length, int32_t* result = nullptr) {
        Ref<ZPKRecord> record = ZPKRecord::Create();
        record->address = address;
        record->length = length;
        const int32_t status = task->ReadBlock(*record);
        // Callers that expect a failure pass result; otherwise anything other than 110 fails the
        // test.
        if (result != nullptr) {
            *result = status;
        } else {
            EXPECT_EQ(status, 110);
        }
        return Bytes(*record);
    }

    // Services that follow the settings of a run, in place of the default ones.
    void Use(const CartridgeServices::Settings& runSettings) {
        // The default services are shut down before the replacement is built, so only one services
        // object is live at a time.
        task->Shutdown();
        task = std::make_unique<CartridgeServices>(callback, clock, runSettings);
    }

    int Count(Message type) {
        // Counts over a snapshot of the recorder's messages at the moment of the call.
        const auto messages = recorder.messages();
        return static_cast<int>(
            std::count_if(messages.begin(), messages.end(), [type](const Received& m) { return m.type == type; }));
    }

    CartridgeSettings settings;
    EmulatedCartridge cartridge;
    RecordingCallback& recorder = RecordingCallback::instance();
    ManualClock clock;
    // The reporter reads the manual clock, so time moves only when a test calls clock.Advance.
    Ref<EngineReporter> callback = Ref<EngineReporter>::Adopt(new EngineReporter(RecordingCallback::instance(), clock));
    // Declared after clock and callback, because members are built in declaration order and the
    // services need both.
    std::unique_ptr<CartridgeServices> task =
        std::make_unique<CartridgeServices>(callback, clock, CartridgeServices::Settings{});
};

TEST_F(CartridgeServicesStationTest, ErasesWritesAndReadsBack) {
    std::vector<uint8_t> old(0x80000, 0x00); // content without an information block
    ASSERT_TRUE(StartWith("am29f040", "am29f040-cs5.bin", old));
    ASSERT_EQ(task->OpenLinker(), 110);
    CartridgeStatus status;
    ASSERT_EQ(task->GetCartridgeStatus(status), 110);
    // The chip file holds 0x80000 bytes, which is 512 KiB.
    EXPECT_EQ(status.flashSizeKiB, 512u);
    EXPECT_EQ(status.identification[kGetMfg], 0x01);
    EXPECT_EQ(status.identification[kGetPart], 0xA4);
    EXPECT_EQ(status.partName, "AM29F040");

    // Starts as true so the test shows that EraseCartridge clears it.
    bool cancelled = true;
    ASSERT_EQ(task->EraseCartridge(cancelled), 110);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Count(Message::ConfirmScreen), 0) << "no information block, no question";
    ASSERT_EQ(task->StartTransferProgress(0x80000), 110);

    // Data with a long erased run (left out) and a short one (written).
    std::vector<uint8_t> first = Pattern(0x3000, 1);
    // Erased bytes read 0xFF, so the read-back and the chip comparison pass whether or not a run
    // is written.
    std::fill(first.begin() + 0x1000, first.begin() + 0x1000 + 40, 0xFF);
    std::fill(first.begin() + 0x2000, first.begin() + 0x2000 + 20, 0xFF);
    const std::vector<uint8_t> second = Pattern(100, 2);
    // The block covers 0x0F80 to 0x3F80, so it starts 0x80 bytes before a 0x1000 boundary and
    // crosses three of them.
    ASSERT_EQ(task->WriteBlock(*Record(kChipSelect5 + 0x0F80, first)), 110);
    ASSERT_EQ(task->WriteBlock(*Record(kChipSelect5 + 0x70000, second)), 110);
    ASSERT_EQ(task->Flush(), 110);

    EXPECT_TRUE(ReadBack(kChipSelect5 + 0x0F80, 0x3000) == first);
    Ref<ZPKRecord> record = ZPKRecord::Create();
    record->address = kChipSelect5 + 0x70000;
    record->length = 100;
    ASSERT_EQ(task->ReadBlockAsync(*record)->Wait(), 110);
    EXPECT_TRUE(Bytes(*record) == second);
    EXPECT_EQ(record->type, ZPKRecord::RawData);
    EXPECT_EQ(record->marker, ZPKRecord::kWriteMarker);

    // After the erase, every byte not written reads 0xFF.
    std::vector<uint8_t> expected(0x80000, 0xFF);
    std::copy(first.begin(), first.end(), expected.begin() + 0x0F80);
    std::copy(second.begin(), second.end(), expected.begin() + 0x70000);
    EXPECT_TRUE(cartridge.ReadChip("am29f040-cs5.bin") == expected) << "everything else is erased";
    EXPECT_EQ(task->CloseLinker(), 110);

    EXPECT_TRUE(recorder.waitForText("Erasing"));
    const auto messages = recorder.messages();
    // Some Progress report must reach exactly 100.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const Received& m) { return m.type == Message::Progress && m.percent == 100; }));
}

// Content with a valid information block at cartridge address 0x1410000.
std::vector<uint8_t> ChipWithContent() {
    std::vector<uint8_t> chip(0x80000, 0x00);
    const std::vector<uint8_t> rib = ValidRibWindow();
    // Offset 0x10000 in the chip is cartridge address 0x1410000.
    std::copy(rib.begin(), rib.end(), chip.begin() + 0x10000);
    return chip;
}

TEST_F(CartridgeServicesStationTest, CartridgeWithContentIsErasedOnlyWhenTheUserAgrees) {
    const std::vector<uint8_t> chip = ChipWithContent();
    ASSERT_TRUE(StartWith("am29f040", "am29f040-cs5.bin", chip));
    // The answers are used in order: the first question is declined with 0, the second agreed to
    // with 1.
    recorder.answer(Message::ConfirmScreen, 0);
    recorder.answer(Message::ConfirmScreen, 1);
    ASSERT_EQ(task->OpenLinker(), 110);

    bool cancelled = false;
    EXPECT_EQ(task->EraseCartridge(cancelled), 110);
    EXPECT_TRUE(cancelled);
    // Flush waits for queued work, so the chip file is read only after whatever the erase did is
    // finished.
    EXPECT_EQ(task->Flush(), 110);
    EXPECT_TRUE(cartridge.ReadChip("am29f040-cs5.bin") == chip) << "declined: nothing erased";

    EXPECT_EQ(task->EraseCartridge(cancelled), 110);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(task->Flush(), 110);
    EXPECT_EQ(Count(Message::ConfirmScreen), 2);
    EXPECT_TRUE(AllErased(cartridge.ReadChip("am29f040-cs5.bin")));
}

TEST_F(CartridgeServicesStationTest, QuietModeErasesWithoutAsking) {
    ASSERT_TRUE(StartWith("am29f040", "am29f040-cs5.bin", ChipWithContent()));
    CartridgeServices::Settings quiet;
    quiet.quietMode = true;
    // Use runs after StartWith, so the emulator already holds the content when the quiet services
    // open.
    Use(quiet);
    ASSERT_EQ(task->OpenLinker(), 110);
    bool cancelled = true;
    EXPECT_EQ(task->EraseCartridge(cancelled), 110);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(task->Flush(), 110);
    EXPECT_EQ(Count(Message::ConfirmScreen), 0);
    EXPECT_TRUE(AllErased(cartridge.ReadChip("am29f040-cs5.bin")));
}

// trouble and cure are text commands for the emulator's Control. expected is the result Flush must
// return.
struct TroubleCase {
    const char* name;
    const char* trouble;
    const char* cure;
    int32_t expected;
};

// Lets gtest print a parameter by its name.
void PrintTo(const TroubleCase& c, std::ostream* out) {
    *out << c.name;
}

class StationTroubleTest : public CartridgeServicesStationTest, public ::testing::WithParamInterface<TroubleCase> {};

// Trouble in the middle of writing is reported at the check point, and the
// next open works once it is over.
TEST_P(StationTroubleTest, IsReportedAndTheNextOpenRecovers) {
    const TroubleCase& c = GetParam();
    ASSERT_TRUE(StartWith("sst39sf040"));
    ASSERT_EQ(task->OpenLinker(), 110);
    // This block is flushed before the trouble starts, so it must still read back after the
    // recovery.
    ASSERT_EQ(task->WriteBlock(*Record(kChipSelect5, Pattern(0x2000, 4))), 110);
    ASSERT_EQ(task->Flush(), 110);
    ASSERT_TRUE(cartridge.Control(c.trouble));
    // Moving the clock by the check interval makes the next request check the cartridge and meet
    // the trouble.
    clock.Advance(CFlashTask::kCheckIntervalMs);
    // Blocks 1 to 7, each 0x2000 bytes, fill the rest up to offset 0x10000.
    for (uint32_t block = 1; block < 8; ++block) {
        ASSERT_EQ(task->WriteBlock(*Record(kChipSelect5 + block * 0x2000, Pattern(0x2000, block + 4))), 110);
    }
    EXPECT_EQ(c.expected, task->Flush());
    ASSERT_TRUE(cartridge.Control(c.cure));
    // Once the cure is applied, a fresh open works and the block written before the trouble is
    // intact.
    ASSERT_EQ(task->OpenLinker(), 110);
    EXPECT_TRUE(ReadBack(kChipSelect5, 0x2000) == Pattern(0x2000, 4));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StationTroubleTest,
                         ::testing::Values(TroubleCase{"PulledCartridge", "pull", "insert", 161},
                                           TroubleCase{"LowPower", "power low", "power ok", 162},
                                           TroubleCase{"StationGone", "unplug", "plug", 163}),
                         [](const ::testing::TestParamInfo<TroubleCase>& testCase) {
                             // Each instance is named after its case, for example
                             // Kinds/StationTroubleTest.LowPower/.
                             return std::string(testCase.param.name);
                         });

// Bytes still waiting in the write chunker when an operation is abandoned
// belong to it: the next operation must not write them onto its cartridge.
TEST_F(CartridgeServicesStationTest, WritesLeftOverFromAnAbandonedOperationAreDropped) {
    ASSERT_TRUE(StartWith("am29f040"));
    ASSERT_EQ(task->OpenLinker(), 110);
    ASSERT_EQ(task->WriteBlock(*Record(kChipSelect5 + 0x1000, Pattern(100, 6))), 110);
    // No Flush: the operation ends here. The next one opens the station again.
    ASSERT_EQ(task->OpenLinker(), 110);
    ASSERT_EQ(task->WriteBlock(*Record(kChipSelect5 + 0x8000, Pattern(100, 7))), 110);
    ASSERT_EQ(task->Flush(), 110);
    // The abandoned bytes at 0x1000 were never written, so they read as erased.
    EXPECT_TRUE(AllErased(ReadBack(kChipSelect5 + 0x1000, 100)));
    EXPECT_TRUE(ReadBack(kChipSelect5 + 0x8000, 100) == Pattern(100, 7));
}

TEST_F(CartridgeServicesStationTest, AddressOutsideTheCartridgeFailsAndTheStationIsOpenedAfresh) {
    ASSERT_TRUE(StartWith("am29f040"));
    ASSERT_EQ(task->OpenLinker(), 110);
    int32_t result = 0;
    // 0x1000000 lies in the gap between chip select 2's window, which ends at 0xC00000, and chip
    // select 5's window at 0x1400000.
    ReadBack(0x1000000, 16, &result);
    EXPECT_EQ(result, 133);
    CartridgeStatus status;
    EXPECT_EQ(task->GetCartridgeStatus(status), 110) << "opens the station again";
    // With no result pointer, ReadBack requires 110, so the reopened station must serve a normal
    // read.
    ReadBack(kChipSelect5, 16);
}

// Lengths come from images and cartridge data: one no window can hold is
// refused before a buffer or a queue of that size exists, and a record that
// would wrap past the last address writes nothing at address 0.
TEST_F(CartridgeServicesStationTest, SpansNoCartridgeCanHoldAreRefusedUntouched) {
    ASSERT_TRUE(StartWith("am29f040"));
    ASSERT_EQ(task->OpenLinker(), 110);
    int32_t result = 0;
    // A 0x7FFFFFFF-byte read is refused with 133 rather than allocated.
    ReadBack(kChipSelect5, 0x7FFFFFFF, &result);
    EXPECT_EQ(result, 133);
    // 0xFFFFFFC0 + 0x80 passes 2^32 and would wrap to 0x40.
    ASSERT_EQ(task->WriteBlock(*Record(0xFFFFFFC0, Pattern(0x80, 8))), 133);
    // The refusal does not carry over: the Flush after it still gives 110.
    ASSERT_EQ(task->Flush(), 110);
    EXPECT_TRUE(AllErased(cartridge.ReadChip("am29f040-cs5.bin")));

    Ref<ZPKRecord> record = ZPKRecord::Create();
    record->address = kChipSelect5 + 0x10;
    // Larger than any window, so the async path also refuses it with 133.
    record->length = 0x10000000;
    EXPECT_EQ(task->ReadBlockAsync(*record)->Wait(), 133);
}

TEST_F(CartridgeServicesStationTest, ChipListIsInWindowOrderAndFollowsTheRequestedChipSelects) {
    std::vector<uint8_t> chip0(0x400000, 0xFF);
    const std::vector<uint8_t> tail = Pattern(0x1000, 5);
    // Only the last 0x1000 bytes of chip select 0 hold data; the rest stays 0xFF.
    std::copy(tail.begin(), tail.end(), chip0.end() - 0x1000);
    ASSERT_TRUE(StartWith("am29f032b-x4", "am29f032b-x4-cs0.bin", chip0));
    std::vector<uint8_t> chip1(0x1000);
    cartridge.WriteChip("am29f032b-x4-cs1.bin", chip1); // starts with 0x1000 zero bytes
    CartridgeServices::Settings chosen;
    // The chip selects are requested out of order, with 5 as the primary one.
    chosen.chipSelects = {5, 1};
    chosen.station.primaryChipSelect = 5;
    Use(chosen);
    ASSERT_EQ(task->OpenLinker(), 110);

    std::vector<uint16_t> order;
    for (const FlashChip& chip : task->GetChipList(CartridgeServices::ChipListScope::AllChips)) {
        order.push_back(chip.chipSelect);
        EXPECT_EQ(chip.size, 0x400000u);
        EXPECT_EQ(chip.sectors.size(), 64u);
    }
    // All chips come back in window order, whatever order was requested.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 5}), order);
    order.clear();
    for (const FlashChip& chip : task->GetChipList(CartridgeServices::ChipListScope::RequestedChipSelects)) {
        order.push_back(chip.chipSelect);
    }
    // The requested chip selects are also listed in window order, 1 then 5, not in the order 5, 1
    // they were given.
    EXPECT_EQ((std::vector<uint16_t>{1, 5}), order);

    // One read across the end of chip select 0's window into chip select 1's.
    std::vector<uint8_t> expected = tail;
    expected.insert(expected.end(), chip1.begin(), chip1.end());
    // 0x3FF000 + 0x2000 = 0x401000, so the read takes the last 0x1000 bytes of chip select 0 and
    // the first 0x1000 of chip select 1 at 0x400000.
    EXPECT_TRUE(ReadBack(0x3FF000, 0x2000) == expected);
}

TEST(ReadBlockCutTest, PiecesEndAtBlockBoundariesAndTheLastIsWhole) {
    struct Case {
        uint32_t address, length;
        std::vector<uint32_t> pieces;
    };
    // The cases show a remainder of up to 4096 bytes going as one piece, even across a boundary.
    // From 0x1800 with 10000 bytes: 2048 bytes reach 0x2000, 4096 more reach 0x3000, and the
    // remaining 3856 fit in one piece. From 0x1000 with 4097 bytes, the single byte left after the
    // first 4096 becomes its own piece. A zero length still gives one empty piece.
    const Case cases[] = {
        {0x1000, 10000, {4096, 4096, 1808}},
        {0x1800, 10000, {2048, 4096, 3856}},
        {0x1800, 4096, {4096}}, // one request, across the boundary
        {0x1000, 4097, {4096, 1}},
        {0, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<uint32_t> lengths;
        uint32_t next = c.address;
        for (const CartridgeServices::ReadPiece& piece : CartridgeServices::CutRead(c.address, c.length)) {
            EXPECT_EQ(next, piece.address);
            // Each piece must start where the previous one ended.
            next += piece.length;
            lengths.push_back(piece.length);
        }
        EXPECT_EQ(c.pieces, lengths);
    }
}

} // namespace
} // namespace cartridgetest
