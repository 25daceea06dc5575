// libPodLink against a real emulated USB station: identification, power and
// presence, the chips' command sets through the sequence slots, range
// checks, faults, and a station that goes away.
#include "StationFixture.h"

#include "utils/threads/CMREvent.h"

#include <chrono>
#include <thread>

namespace podlink_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test gets a station with one chip at chip select 5, an open USB link and cartridge power
// on. Tests that drive the bus also call LoadSequences.
class UsbStationTest : public StationTest {
protected:
    // The station must be running before OpenUsb, because StartUsb sets QV_USB_STATION to its
    // socket. Power comes next, because an unpowered cartridge refuses reads, as the unpowered
    // test shows.
    void SetUp() override {
        StartUsb(kAm29F040);
        m_link = OpenUsb();
        ASSERT_EQ(m_link->LinkSetCartPower(1), 110);
    }

    // A failing read is recorded without stopping the test, and the buffer is returned anyway, so
    // any comparison with it fails as well.
    std::vector<uint8_t> Read(uint32_t address, uint32_t length) {
        std::vector<uint8_t> data(length);
        EXPECT_EQ(m_link->LinkRead(address, length, data.data()), 110);
        return data;
    }

    std::unique_ptr<CPodLinkB> m_link;
};

TEST_F(UsbStationTest, IdentifiesItselfAsASecondGenerationUsbStation) {
    uint8_t major = 0, minor = 0;
    char text[LinkerDLLBase::kLinkTextSize];
    uint32_t build = 0;
    ASSERT_EQ(m_link->LinkGetVersion(&major, &minor, text, &build), 110);
    EXPECT_EQ(major, 2);
    EXPECT_STREQ("QVStation 2002 firmware 2.7", text);

    uint32_t vendor = 0, product = 0, version = 0, aux = 0;
    ASSERT_EQ(m_link->LinkGetInfo(&vendor, &product, &version, &aux), 110);
    EXPECT_EQ(product, 0x2002u);

    // port starts at 99, so the check shows that APIVersion really wrote 0.
    uint32_t libraryVersion = 0, port = 99, device = 0;
    ASSERT_EQ(m_link->APIVersion(text, &libraryVersion, &port, &device), 110);
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(device, 4u);
    uint32_t baud = 0;
    // The serial-port calls do not succeed on a USB link; both return 129.
    EXPECT_EQ(m_link->GetCommPortStatus(&baud), 129);
    EXPECT_EQ(m_link->LinkSetBaud(9600), 129);
}

TEST_F(UsbStationTest, EchoReturnsTheBytesSent) {
    std::vector<uint8_t> sent(1000), received(1000, 0);
    for (size_t index = 0; index < sent.size(); ++index) {
        sent[index] = static_cast<uint8_t>(251 * index % 1000);
    }
    sent[0] = 0x12;
    ASSERT_EQ(m_link->LinkEcho(1000, sent.data(), received.data()), 110);
    EXPECT_EQ(sent, received);
}

TEST_F(UsbStationTest, PresenceFollowsPullAndInsert) {
    // 7 is neither 0 nor 1, so a call that writes nothing cannot pass either check.
    uint8_t present = 7;
    ASSERT_EQ(m_link->LinkGetPresence(&present), 110);
    EXPECT_EQ(present, 1);
    ASSERT_EQ(m_station.Control("pull"), "ok pull");
    ASSERT_EQ(m_link->LinkGetPresence(&present), 110);
    EXPECT_EQ(present, 0);
    uint8_t byte = 0;
    // Power is still on, but the pulled cartridge gives kStatusSlotEmpty instead of data.
    EXPECT_EQ(m_link->LinkRead(0, 1, &byte), podlink::kStatusSlotEmpty);
    ASSERT_EQ(m_station.Control("insert"), "ok insert");
    ASSERT_EQ(m_link->LinkGetPresence(&present), 110);
    EXPECT_EQ(present, 1);
}

TEST_F(UsbStationTest, LowPowerTripsTheArmedDetectionUntilRearmed) {
    uint8_t current = 0, worst = 0, threshold = 0, state = 0;
    ASSERT_EQ(m_link->LinkResetWorstEverPowerDetectionValue(), 110);
    ASSERT_EQ(m_link->LinkSetLowPowerDetectionThreshold(0xE5), 110);
    // The detection is armed by writing 0xFF and then 1; the same pair rearms it after a trip.
    ASSERT_EQ(m_link->LinkSetLowPowerDetectionThresholdDetectionState(0xFF), 110);
    ASSERT_EQ(m_link->LinkSetLowPowerDetectionThresholdDetectionState(1), 110);
    ASSERT_EQ(m_link->LinkMeasurePower(0, &current, &worst, &threshold, &state), 110);
    // Larger readings mean worse power here: a reading at or above the threshold trips the
    // detection.
    EXPECT_LT(current, threshold);
    EXPECT_EQ(state, 1);
    const uint8_t healthy = current;

    ASSERT_EQ(m_station.Control("power low"), "ok power low");
    ASSERT_EQ(m_link->LinkMeasurePower(0, &current, &worst, &threshold, &state), 110);
    EXPECT_GE(current, threshold);
    EXPECT_EQ(state, 0xFF);
    // The worst-ever value follows the dip.
    EXPECT_EQ(current, worst);

    // Power comes back, but the detection remembers the dip and so does the
    // worst-ever value, until the host resets them.
    ASSERT_EQ(m_station.Control("power ok"), "ok power ok");
    ASSERT_EQ(m_link->LinkMeasurePower(0, &current, &worst, &threshold, &state), 110);
    EXPECT_EQ(healthy, current);
    EXPECT_EQ(state, 0xFF);
    // After recovery the worst-ever value still holds the dip, above the healthy reading.
    EXPECT_GT(worst, current);
    ASSERT_EQ(m_link->LinkResetWorstEverPowerDetectionValue(), 110);
    ASSERT_EQ(m_link->LinkSetLowPowerDetectionThresholdDetectionState(0xFF), 110);
    ASSERT_EQ(m_link->LinkSetLowPowerDetectionThresholdDetectionState(1), 110);
    ASSERT_EQ(m_link->LinkMeasurePower(0, &current, &worst, &threshold, &state), 110);
    // Once reset and rearmed, the worst-ever value drops back to the healthy reading.
    EXPECT_EQ(healthy, worst);
    EXPECT_EQ(state, 1);
}

TEST_F(UsbStationTest, UnpoweredCartridgeRefusesBusWork) {
    // Sequences are loaded, so the refusal comes from the power, not from an empty slot.
    LoadSequences(*m_link, 5);
    ASSERT_EQ(m_link->LinkSetCartPower(0), 110);
    uint8_t byte = 0;
    EXPECT_EQ(m_link->LinkRead(0, 1, &byte), podlink::kStatusCartridgeOff);
    int32_t lastError = 0;
    // LinkGetError returns 110 itself, while reporting the status of the read that failed before
    // it.
    ASSERT_EQ(m_link->LinkGetError(&lastError), 110);
    EXPECT_EQ(lastError, podlink::kStatusCartridgeOff);
}

TEST_F(UsbStationTest, WrittenDataReadsBackAndMatchesTheHostSums) {
    LoadSequences(*m_link, 5);
    std::vector<uint8_t> block(4096);
    for (size_t index = 0; index < block.size(); ++index) {
        // Truncated to a byte: for example, index 37 gives 262, which becomes 6.
        block[index] = static_cast<uint8_t>(index * 7 + 3);
    }
    // 0x1000 is aligned, so these 4096 bytes fill exactly one 4096-byte block, the most a request
    // may cover.
    ASSERT_EQ(m_link->LinkWrite(0x1000, 4096, block.data()), 110);
    EXPECT_EQ(block, Read(0x1000, 4096));

    uint16_t result = 0;
    ASSERT_EQ(m_link->LinkRangeCheck(0x1000, 4096, podlink::kRangeCheckByteSum, &result), 110);
    EXPECT_EQ(m_link->LinkCalcChecksum(block.data(), 4096, 0), result);
    // result is both input and output: for CRC16 it carries the seed in and the CRC out.
    result = 0x1234; // the seed
    ASSERT_EQ(m_link->LinkRangeCheck(0x1000, 4096, podlink::kRangeCheckCrc16, &result), 110);
    EXPECT_EQ(m_link->LinkCalcCRC16(block.data(), 4096, 0x1234), result);
    ASSERT_EQ(m_link->LinkRangeCheck(0x1000, 4096, podlink::kRangeCheckErased, &result), 110);
    EXPECT_NE(result, 0xFF);
    // 0x2000 + 0x7E000 = 0x80000, so this range runs from just past the written block to the end;
    // a range check may span far more than one block.
    ASSERT_EQ(m_link->LinkRangeCheck(0x2000, 0x7E000, podlink::kRangeCheckErased, &result), 110);
    EXPECT_EQ(result, 0xFF);
    // 3 is not one of the range-check kinds, so the request is refused.
    EXPECT_EQ(m_link->LinkRangeCheck(0, 16, 3, &result), podlink::kStatusBadRequest);
}

TEST_F(UsbStationTest, ProgrammingOnlyClearsBits) {
    LoadSequences(*m_link, 5);
    const uint8_t low = 0x0F, high = 0xF0;
    ASSERT_EQ(m_link->LinkWrite(0x10, 1, &low), 110);
    // Programming ANDs the new byte into the cell: 0x0F & 0xF0 = 0x00. Setting bits 4 to 7 cannot
    // succeed, so the write reports a failure, yet the cell is still changed.
    EXPECT_EQ(m_link->LinkWrite(0x10, 1, &high), podlink::kStatusProgramFailed);
    EXPECT_EQ(Read(0x10, 1)[0], 0x00);
}

TEST_F(UsbStationTest, SectorAndChipEraseRestoreErasedBytes) {
    LoadSequences(*m_link, 5);
    const uint8_t zero = 0;
    // 0x10000 and 0x1FFFF are the first and last bytes of one sector, and 0x20000 opens the next.
    // Erasing 0x10000 must therefore clear the first two and leave the third.
    for (uint32_t address : {0x10000u, 0x1FFFFu, 0x20000u}) {
        ASSERT_EQ(m_link->LinkWrite(address, 1, &zero), 110);
    }
    ASSERT_EQ(m_link->LinkEraseSector(0x10000), 110);
    EXPECT_EQ(Read(0x10000, 1)[0], 0xFF);
    EXPECT_EQ(Read(0x1FFFF, 1)[0], 0xFF);
    EXPECT_EQ(Read(0x20000, 1)[0], 0x00) << "the next sector is untouched";
    ASSERT_EQ(m_link->LinkEraseChip(), 110);
    EXPECT_EQ(Read(0x20000, 1)[0], 0xFF);
}

TEST_F(UsbStationTest, WrongSequencesLeaveTheChipUnchanged) {
    AmdSequences wrong;
    // The program sequence starts at 0x556 instead of 0x555. The sector erase drops the second
    // 0xAA/0x55 pair.
    wrong.program = MakeSequence({{0x556, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}}, 0xFF, 1);
    wrong.eraseSector = MakeSequence({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {kRelative, 0x30}});
    // The correct program sequence first sets 0x100 to 0, so the failed sector erase has data it
    // must leave in place.
    LoadSequences(*m_link, 5);
    const uint8_t zero = 0;
    ASSERT_EQ(m_link->LinkWrite(0x100, 1, &zero), 110);

    // LoadSequences clears every slot first. Read array and chip erase keep their default
    // sequences; only program and sector erase are wrong.
    LoadSequences(*m_link, 5, wrong);
    EXPECT_EQ(m_link->LinkWrite(0x200, 1, &zero), podlink::kStatusProgramFailed);
    EXPECT_EQ(Read(0x200, 1)[0], 0xFF);
    EXPECT_EQ(m_link->LinkEraseSector(0x100), podlink::kStatusEraseFailed);
    EXPECT_EQ(Read(0x100, 1)[0], 0x00);
}

TEST_F(UsbStationTest, IdentificationAnswersOnlyTheChipsOwnSequence) {
    const AmdSequences amd;
    uint8_t manufacturer = 0, device = 0;
    EXPECT_EQ(m_link->LinkExecGetID(0, 1, &manufacturer, &device), podlink::kStatusNoSequence);
    ASSERT_EQ(m_link->LinkSendCommandSeq(podlink::kSlotGetId, &amd.getId, 5), 110);
    ASSERT_EQ(m_link->LinkExecGetID(0, 1, &manufacturer, &device), 110);
    EXPECT_EQ(manufacturer, 0x01);
    EXPECT_EQ(device, 0xA4);

    // The block-flash command leaves this chip reading its (erased) array.
    const auto blockStyle = MakeSequence({{0, 0xFF}, {0, 0x90}}, 0xFF);
    ASSERT_EQ(m_link->LinkSendCommandSeq(podlink::kSlotGetId, &amd.readArray, 5), 110);
    // The identifiers from this call are not checked; the call only has to succeed.
    ASSERT_EQ(m_link->LinkExecGetID(0, 1, &manufacturer, &device), 110);
    ASSERT_EQ(m_link->LinkSendCommandSeq(podlink::kSlotGetId, &blockStyle, 5), 110);
    ASSERT_EQ(m_link->LinkExecGetID(0, 2, &manufacturer, &device), 110);
    EXPECT_EQ(manufacturer, 0xFF);
    EXPECT_EQ(device, 0xFF);

    // A chip select without a chip floats high.
    ASSERT_EQ(m_link->LinkSendCommandSeq(podlink::kSlotGetId, &amd.getId, 0), 110);
    ASSERT_EQ(m_link->LinkExecGetID(0, 1, &manufacturer, &device), 110);
    EXPECT_EQ(manufacturer, 0xFF);
}

TEST_F(UsbStationTest, BlocksAcrossA4096ByteBoundaryAreRefusedBeforeSending) {
    std::vector<uint8_t> data(0x200, 0);
    // 0xF00 + 0x200 = 0x1100 and 0xF80 + 0x200 = 0x1180 both cross 0x1000. 4097 bytes exceed one
    // block even from address 0.
    EXPECT_EQ(m_link->LinkRead(0xF00, 0x200, data.data()), podlink::kStatusBadRequest);
    EXPECT_EQ(m_link->LinkWrite(0xF80, 0x200, data.data()), podlink::kStatusBadRequest);
    EXPECT_EQ(m_link->LinkRead(0, 4097, data.data()), podlink::kStatusBadRequest);
    EXPECT_EQ(m_link->LinkGetPresence(nullptr), podlink::kStatusBadRequest);
}

TEST_F(UsbStationTest, LostWritesAreAcknowledgedButNotWritten) {
    LoadSequences(*m_link, 5);
    ASSERT_EQ(m_station.Control("fault lose-writes 3"), "ok fault lose-writes 3");
    const std::vector<uint8_t> zeros(8, 0);
    ASSERT_EQ(m_link->LinkWrite(0x300, 8, zeros.data()), 110);
    // The fault drops the first three bytes of the next write, yet the write still returns 110.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}), Read(0x300, 8));
}

TEST_F(UsbStationTest, FlippedReadsAreSingleBitAndRepeatableBySeed) {
    LoadSequences(*m_link, 5);
    const std::vector<uint8_t> zeros(64, 0);
    ASSERT_EQ(m_link->LinkWrite(0x400, 64, zeros.data()), 110);
    std::vector<std::vector<uint8_t>> corrupted;
    // Each run sets seed 7 again before arming one flipped read, so both corrupted reads must be
    // identical.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(m_station.Control("fault seed 7"), "ok fault seed 7");
        ASSERT_EQ(m_station.Control("fault flip-reads 1"), "ok fault flip-reads 1");
        corrupted.push_back(Read(0x400, 64));
        EXPECT_EQ(zeros, Read(0x400, 64)) << "only the next read is hit";
    }
    int flippedBits = 0;
    for (uint8_t byte : corrupted[0]) {
        // The block was written as zeros, so each set bit counts exactly one flipped bit.
        flippedBits += __builtin_popcount(byte);
    }
    EXPECT_EQ(flippedBits, 1);
    EXPECT_EQ(corrupted[0], corrupted[1]);
}

TEST_F(UsbStationTest, KilledStationGivesLinkLostAtOnce) {
    m_station.Kill();
    // A 20 s answer time, but the dead station must be reported well within 5 s, not waited out.
    ASSERT_EQ(m_link->CommSetRxTimeout(20000), 110);
    const auto start = Clock::now();
    EXPECT_EQ(m_link->LinkNop(), podlink::kStatusLinkLost);
    EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(UsbStationTest, SilentStationTimesOutAfterTheConfiguredAttempts) {
    // 150 ms per attempt with two retries keeps the time-out short while the station is paused.
    ASSERT_EQ(m_link->CommSetRxTimeout(150), 110);
    ASSERT_EQ(m_link->CommSetTxRetryCount(2), 110);
    m_station.Pause();
    EXPECT_EQ(m_link->LinkNop(), podlink::kStatusLinkTimeout);
    m_station.Resume();
    // The station answers the repeated request once it runs again; the
    // stale answers are skipped.
    ASSERT_EQ(m_link->CommSetRxTimeout(2000), 110);
    EXPECT_EQ(m_link->LinkNop(), 110);
    uint8_t present = 0;
    // A correct presence answer shows that requests and answers line up again after the stale
    // ones.
    EXPECT_EQ(m_link->LinkGetPresence(&present), 110);
}

TEST(UsbStationAbsentTest, OpeningWithoutAStationGivesNoStation) {
    qvtest::TemporaryFolder folder;
    // The variable names a socket that nobody listens on, inside an empty temporary folder.
    qvtest::ScopedEnvironment station("QV_USB_STATION", folder.File("nobody.sock").c_str());
    CPodLinkB link(nullptr, CPodLinkB::kUsb);
    EXPECT_EQ(link.APIOpen(), podlink::kStatusNoStation);
    // After a failed open, requests report kStatusLinkNotOpen.
    EXPECT_EQ(link.LinkNop(), podlink::kStatusLinkNotOpen);
}

TEST(UsbStationQuitTest, StationThatQuitsMidRequestGivesAnErrorWithinTheTimeout) {
    qvstation::EmulatedStation station;
    station.UseChips("<chip cs=\"5\" model=\"AM29F040\" data=\"c.bin\"/>");
    std::string error;
    ASSERT_TRUE(station.Start(error, {"--timing", "realistic"})) << error;
    CPodLinkB link(nullptr, CPodLinkB::kUsb);
    ASSERT_EQ(link.APIOpen(), 110);
    ASSERT_EQ(link.LinkSetCartPower(1), 110);
    LoadSequences(link, 5);
    ASSERT_EQ(link.CommSetRxTimeout(20000), 110);

    // A realistic chip erase takes seconds; the station quits during it.
    std::thread quitter([&] {
        std::this_thread::sleep_for(300ms);
        station.Process().SendControl("quit");
    });
    const auto start = Clock::now();
    const int32_t status = link.LinkEraseChip();
    quitter.join();
    EXPECT_EQ(status, podlink::kStatusLinkLost);
    EXPECT_LT(Clock::now() - start, 5s);
    // The quit control also lets the station process exit with status 0 within 5 s.
    EXPECT_EQ(station.Process().Wait(5s), 0);
}

// A run told to stop gives up its wait for a long erase at once, and every
// request after it, instead of waiting them out.
TEST(UsbStationQuitTest, AbandonEventEndsTheWaitForALongErase) {
    qvstation::EmulatedStation station;
    station.UseChips("<chip cs=\"5\" model=\"AM29F040\" data=\"c.bin\"/>");
    std::string error;
    ASSERT_TRUE(station.Start(error, {"--timing", "realistic"})) << error;
    // stop is declared before link, so it is destroyed after it and outlives the pointer
    // AbandonWaitsOn keeps.
    CMREvent stop;
    CPodLinkB link(nullptr, CPodLinkB::kUsb);
    link.AbandonWaitsOn(&stop);
    ASSERT_EQ(link.APIOpen(), 110);
    ASSERT_EQ(link.LinkSetCartPower(1), 110);
    LoadSequences(link, 5);

    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        stop.Signal();
    });
    const auto start = Clock::now();
    const int32_t status = link.LinkEraseChip(); // 8 s on this chip
    stopper.join();
    EXPECT_EQ(status, podlink::kStatusAbandoned);
    EXPECT_LT(Clock::now() - start, 2s);
    // Once abandoned, later requests fail the same way instead of reaching the station.
    EXPECT_EQ(link.LinkNop(), podlink::kStatusAbandoned);
}

// An erase keeps a real chip busy far longer than the usual answer time (a
// sector of this chip takes a second): the library waits for it instead of
// giving up with a time-out while the station is still working.
TEST_F(StationTest, EraseLongerThanTheAnswerTimeOutStillSucceeds) {
    // StationTest is used directly, without UsbStationTest's SetUp, so that "--timing realistic"
    // can be passed here; it comes after Start's own "--timing fast".
    StartUsb(kAm29F040, {"--timing", "realistic"});
    std::unique_ptr<CPodLinkB> link = OpenUsb();
    ASSERT_EQ(link->LinkSetCartPower(1), 110);
    LoadSequences(*link, 5);
    // 100 ms with one retry is far shorter than a sector erase, so success shows that the library
    // waits past the answer time.
    ASSERT_EQ(link->CommSetRxTimeout(100), 110);
    ASSERT_EQ(link->CommSetTxRetryCount(1), 110);
    EXPECT_EQ(link->LinkEraseSector(0x10000), 110);
    EXPECT_EQ(link->LinkNop(), 110) << "the link is in step afterwards";
}

} // namespace
} // namespace podlink_test
