// Faults of a damaged cartridge and of a misbehaving station, set by control
// lines on the real emulator, as the host sees them over the wire.
#include "BusRecordReader.h"
#include "StationFixture.h"

#include <functional>
#include <optional>
#include <set>

namespace podlink_test {
namespace {

using qvstation::BusEventKind;
using qvstation::BusRecordReader;

// Fixture for every test in this file: it starts a USB station with the kAm29F040 cartridge and a
// bus record, powers the cartridge and loads the sequences for chip select 5, so the faults below
// aim at select 5 unless a line names another.
class BusFaultTest : public StationTest {
protected:
    // The record path has to exist before StartUsb because it goes to the emulator as its --record
    // option; Record() later reads back what the emulator wrote there.
    void SetUp() override {
        m_record = m_folder.File("bus.record");
        StartUsb(kAm29F040, {"--record", m_record});
        m_link = OpenUsb();
        ASSERT_EQ(110, m_link->LinkSetCartPower(1));
        LoadSequences(*m_link, 5);
    }

    // The station accepts a control line only by echoing "ok " and the line. The ASSERT inside
    // this void helper ends only the helper, not the test that called it.
    void Control(const std::string& line) { ASSERT_EQ("ok " + line, m_station.Control(line)); }

    // Returns the raw status so a test can expect a failure as readily as 110.
    int32_t WriteByte(uint32_t address, uint8_t value) { return m_link->LinkWrite(address, 1, &value); }

    // The status is checked with EXPECT, so a failed read still returns a zero-filled buffer of
    // the asked length and the test goes on.
    std::vector<uint8_t> Read(uint32_t address, uint32_t length) {
        std::vector<uint8_t> data(length);
        EXPECT_EQ(110, m_link->LinkRead(address, length, data.data()));
        return data;
    }

    // On a failed read this yields 0, because the vector starts zero-filled.
    uint8_t ReadByte(uint32_t address) { return Read(address, 1)[0]; }

    // The chip offsets where zero bytes sit, found by reading the chip.
    std::set<uint32_t> ZeroBytes() {
        std::set<uint32_t> places;
        // Scans the chip's 0x80000 bytes in 4096-byte reads, 128 requests in all. Each offset is
        // block plus index, so the 21st byte of block 0x10000 is 0x10014.
        for (uint32_t block = 0; block < 0x80000; block += 4096) {
            const std::vector<uint8_t> data = Read(block, 4096);
            for (uint32_t index = 0; index < data.size(); ++index) {
                if (data[index] == 0x00) {
                    places.insert(block + index);
                }
            }
        }
        return places;
    }

    // Parses the record file as it stands at the call. A failed parse is reported with the
    // reader's message, but the reader is still returned and may hold no events.
    BusRecordReader Record() {
        BusRecordReader reader;
        std::string error;
        EXPECT_TRUE(reader.Read(m_record, error)) << error;
        return reader;
    }

    std::string m_record;
    std::unique_ptr<CPodLinkB> m_link;
};

// ---- Lines: every bus cycle crosses them, commands included -----------------

struct LineCase {
    const char* name;
    const char* fault;
    uint32_t address; // where the host programs 0x5A
    // The status the host must get for that write, which is 110 when only a high address line is
    // faulty.
    int32_t writeStatus;
    // Where the byte is read back and what it must read there. With an aliasing fault this differs
    // from the written address.
    uint32_t readAddress;
    uint8_t readValue;
    std::optional<uint32_t> programmedAt; // where the chip really put it
};

class LineFaultTest : public BusFaultTest, public ::testing::WithParamInterface<LineCase> {};

// Sets the fault, writes 0x5A, reads it back and checks in the record where the chip took it. Then
// it clears the fault and expects a sound write at another place.
TEST_P(LineFaultTest, HostSeesTheFaultUntilCleared) {
    const LineCase& test = GetParam();
    Control(test.fault);
    EXPECT_EQ(test.writeStatus, WriteByte(test.address, 0x5A));
    EXPECT_EQ(test.readValue, ReadByte(test.readAddress));
    // The (offset, byte) pairs that chip select 5 took program commands for. With A12 stuck low,
    // for example, a host write at 0x1234 is taken at 0x0234.
    const auto programmed = Record().Programmed(5);
    if (test.programmedAt) {
        EXPECT_EQ((std::vector<std::pair<uint32_t, uint8_t>>{{*test.programmedAt, 0x5A}}), programmed);
    } else {
        EXPECT_TRUE(programmed.empty()) << "the chip took no program command";
    }

    Control("fault none");
    // For example 0x1234 + 0x100 = 0x1334 stays erased, because the faulty write went to 0x0234.
    // For the data-line cases, 0x10 becomes 0x110.
    const uint32_t sound = test.address + 0x100; // a place the faulty write left alone
    EXPECT_EQ(110, WriteByte(sound, 0x5A));
    EXPECT_EQ(0x5A, ReadByte(sound));
}

// The AM29F040 decodes its unlock cycles (0x555/0x2AA, AA/55) on A0 to A10
// and every data line, so a fault there garbles its commands; higher address
// lines only make addresses alias.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFaultTest,
    ::testing::Values(
        LineCase{"AddressStuckLowAliasesDown", "fault address-stuck 5 12 0", 0x1234, 110, 0x0234, 0x5A, 0x0234},
        LineCase{"AddressStuckHighAliasesUp", "fault address-stuck 5 14 1", 0x0234, 110, 0x4234, 0x5A, 0x4234},
        LineCase{"AddressShortIsWiredAnd", "fault address-short 5 12 13", 0x1234, 110, 0x0234, 0x5A, 0x0234},
        LineCase{"AddressLineOfTheUnlockCycles", "fault address-stuck 5 1 1", 0x10, 195, 0x10, 0xFF, std::nullopt},
        LineCase{"DataStuckHighGarblesCommands", "fault data-stuck 5 3 1", 0x10, 195, 0x10, 0xFF, std::nullopt},
        LineCase{"DataStuckLowReadsEveryByteLow", "fault data-stuck 5 0 0", 0x10, 195, 0x10, 0xFE, std::nullopt}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A fault set on select 0 does not touch select 5. The write at 0x1234 lands there, and 0x0234
// still reads erased.
TEST_F(BusFaultTest, LineFaultsBelongToTheirChipSelectAndRefuseBadArguments) {
    Control("fault address-stuck 0 12 0"); // no chip there: this chip is sound
    EXPECT_EQ(110, WriteByte(0x1234, 0x5A));
    EXPECT_EQ(0xFF, ReadByte(0x0234));
    for (const char* line : {"fault address-stuck 3 12 0", "fault address-stuck 5 24 0", "fault data-stuck 5 8 1",
                             "fault address-short 5 4 4", "fault data-stuck 5 1 2"}) {
        // rfind(prefix, 0) == 0 holds exactly when the reply starts with the prefix.
        EXPECT_EQ(0u, m_station.Control(line).rfind("error usage: fault ", 0)) << line;
    }
}

// ---- Erases that leave bytes programmed ---------------------------------------

TEST_F(BusFaultTest, CellsAtTheGivenAddressStayProgrammedThroughEveryEraseUntilCleared) {
    // Three cells from 0x10020 are to stay programmed through erases of the sector that holds
    // them.
    Control("fault erase-leaves 5 3 0x10020");
    // Sector 0x00000 does not hold 0x10020, so this erase does not show the fault.
    ASSERT_EQ(110, m_link->LinkEraseSector(0x00000)) << "another sector";
    EXPECT_EQ(0xFF, ReadByte(0x10020)) << "not erased yet: not programmed";
    ASSERT_EQ(110, m_link->LinkEraseSector(0x10000));
    // 0x1001F and 0x10023 are erased, while the three cells 0x10020 to 0x10022 read 0x00.
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x00, 0x00, 0x00, 0xFF}), Read(0x1001F, 5));
    uint16_t blank = 0;
    // The erased check gives 0x00 here because the range holds programmed bytes. A fully erased
    // range gives 0xFF.
    ASSERT_EQ(110, m_link->LinkRangeCheck(0x10000, 0x10000, podlink::kRangeCheckErased, &blank));
    EXPECT_EQ(0x00, blank);
    // Both sector erases are recorded, including the one at 0x00000.
    EXPECT_EQ(2u, Record().Of(BusEventKind::Erase, 5).size());

    ASSERT_EQ(110, m_link->LinkEraseChip());
    EXPECT_EQ(0x00, ReadByte(0x10021)) << "worn cells stay worn";
    Control("fault none");
    ASSERT_EQ(110, m_link->LinkEraseChip());
    EXPECT_EQ(0xFF, ReadByte(0x10021));
}

// Without an address, the places are drawn from the seed at the first erase. Each call sets the
// seed and the fault again, so the same seed must give the same four offsets and another seed must
// give others.
TEST_F(BusFaultTest, CellsAtSeededPlacesAreDrawnAtTheFirstEraseRepeatably) {
    const auto leftovers = [&](const std::string& seed) {
        Control("fault seed " + seed);
        Control("fault erase-leaves 5 4");
        EXPECT_EQ(110, m_link->LinkEraseChip());
        return ZeroBytes();
    };
    const std::set<uint32_t> first = leftovers("7");
    EXPECT_EQ(4u, first.size());
    EXPECT_EQ(first, leftovers("7"));
    EXPECT_NE(first, leftovers("8"));
}

TEST_F(BusFaultTest, StationSeesALeftoverByteWhereItChecksTheErase) {
    // The station confirms an erase by reading the erased address.
    Control("fault erase-leaves 5 1 0x20000");
    // The leftover byte sits at the very address being erased, so the station's read-back finds
    // it.
    EXPECT_EQ(podlink::kStatusEraseFailed, m_link->LinkEraseSector(0x20000));
}

// ---- A station that lies about a range's checksums ------------------------------

TEST_F(BusFaultTest, ChecksumsOfRangesHoldingTheAddressComeBackWrongForTheirCount) {
    // A programmed byte inside 0x10000 to 0x1FFFF gives that range a checksum and byte sum that
    // differ from an erased range.
    ASSERT_EQ(110, WriteByte(0x10010, 0x5A));
    const auto check = [&](uint32_t offset, uint32_t length, uint8_t mode) {
        // A CRC starts from 0xFFFF, and the other modes start from 0.
        uint16_t result = mode == podlink::kRangeCheckCrc16 ? 0xFFFF : 0;
        EXPECT_EQ(110, m_link->LinkRangeCheck(offset, length, mode, &result));
        return result;
    };
    const uint16_t crc = check(0x10000, 0x10000, podlink::kRangeCheckCrc16);
    const uint16_t sum = check(0x10000, 0x10000, podlink::kRangeCheckByteSum);
    // Lies about ranges holding 0x10010, three times in all.
    Control("fault range-check-lie 5 0x10010 3");
    EXPECT_NE(crc, check(0x10000, 0x10000, podlink::kRangeCheckCrc16));
    // The second lie has the same value as the first: the true CRC XOR 0x5A5A.
    EXPECT_EQ(crc, check(0x10000, 0x10000, podlink::kRangeCheckCrc16) ^ 0x5A5A) << "the same lie each time";
    // A range without 0x10010 gets its true answer and uses up no lie. The three lies are
    // therefore the two CRCs and the byte sum.
    EXPECT_EQ(0xFF, check(0x20000, 0x10, podlink::kRangeCheckErased)) << "a range without the address";
    EXPECT_NE(sum, check(0x10000, 0x10000, podlink::kRangeCheckByteSum));
    EXPECT_EQ(crc, check(0x10000, 0x10000, podlink::kRangeCheckCrc16)) << "three lies told";
}

// ---- Requests that answer a given status ---------------------------------------

struct StatusCase {
    const char* name;
    const char* fault;
    // Sends one request on the link and returns its status.
    std::function<int32_t(LinkerDLLBase&)> request;
    std::vector<int32_t> answers; // of the request sent again and again
};

class StatusFaultTest : public BusFaultTest, public ::testing::WithParamInterface<StatusCase> {};

// Sends the request answers.size() times and compares the statuses in order. Once the fault is
// cleared, one more send must give 110.
TEST_P(StatusFaultTest, RequestAnswersTheStatusForItsCount) {
    Control(GetParam().fault);
    std::vector<int32_t> answers;
    for (size_t index = 0; index < GetParam().answers.size(); ++index) {
        answers.push_back(GetParam().request(*m_link));
    }
    EXPECT_EQ(GetParam().answers, answers);
    Control("fault none");
    EXPECT_EQ(110, GetParam().request(*m_link));
}

// A CRC over the first 16 bytes, seeded with 0.
int32_t RangeCheck(LinkerDLLBase& link) {
    uint16_t result = 0;
    return link.LinkRangeCheck(0, 16, podlink::kRangeCheckCrc16, &result);
}

// Reads the single byte at offset 0.
int32_t ReadByteStatus(LinkerDLLBase& link) {
    uint8_t byte = 0;
    return link.LinkRead(0, 1, &byte);
}

// With a count of 2, the first two sends get 196 and the third is carried out. With no count, the
// status repeats until cleared. A 110 status that comes without its data reaches the host as
// kStatusBadAnswer.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusFaultTest,
    ::testing::Values(StatusCase{"ForACount",
                                 "fault status erase-sector 196 2",
                                 [](LinkerDLLBase& link) { return link.LinkEraseSector(0); },
                                 {196, 196, 110}},
                      StatusCase{"UntilCleared", "fault status range-check 194", RangeCheck, {194, 194, 194}},
                      StatusCase{"SuccessWithoutItsResults",
                                 "fault status read 110 1",
                                 ReadByteStatus,
                                 {podlink::kStatusBadAnswer, 110}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The faulted erase answers 196 and is not run. The byte at 0x100 keeps its 0x00, and the record
// holds no erase.
TEST_F(BusFaultTest, FailedRequestIsNotCarriedOut) {
    ASSERT_EQ(110, WriteByte(0x100, 0x00));
    Control("fault status erase-chip 196 1");
    EXPECT_EQ(196, m_link->LinkEraseChip());
    EXPECT_EQ(0x00, ReadByte(0x100));
    EXPECT_TRUE(Record().Of(BusEventKind::Erase, 5).empty());
    // An unknown request name is refused with the usage of "fault status".
    EXPECT_EQ(0u, m_station.Control("fault status frobnicate 196").rfind("error usage: fault status", 0));
}

} // namespace
} // namespace podlink_test
