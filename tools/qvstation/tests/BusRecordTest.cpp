// The bus record: its line format both ways, and what the emulator writes
// to it while the host works.
#include "BusRecordReader.h"
#include "StationFixture.h"

namespace podlink_test {
namespace {

using qvstation::BusEvent;
using qvstation::BusEventKind;
using qvstation::BusRecordReader;
using qvstation::MakeBusEvent;

// The length is the byte count: three bytes give length 3.
BusEvent Program(uint16_t chipSelect, uint32_t offset, std::vector<uint8_t> bytes) {
    BusEvent event = MakeBusEvent(BusEventKind::Program, chipSelect, offset, static_cast<uint32_t>(bytes.size()));
    event.bytes = std::move(bytes);
    return event;
}

// wholeChip sets whether the line ends in "chip" or "sector".
BusEvent Erase(uint16_t chipSelect, uint32_t offset, uint32_t length, bool wholeChip) {
    BusEvent event = MakeBusEvent(BusEventKind::Erase, chipSelect, offset, length);
    event.wholeChip = wholeChip;
    return event;
}

// In the line, mode, seed and result follow the offset and length, in that order.
BusEvent RangeCheck(uint16_t chipSelect, uint32_t offset, uint32_t length, uint8_t mode, uint16_t seed,
                    uint16_t result) {
    BusEvent event = MakeBusEvent(BusEventKind::RangeCheck, chipSelect, offset, length);
    event.mode = mode;
    event.seed = seed;
    event.result = result;
    return event;
}

// Each event must format to exactly its line and parse back equal. Numbers are hex without 0x, and
// a program line carries its bytes in place of a length.
TEST(BusEventTest, EveryKindRoundTripsThroughItsLine) {
    const std::pair<BusEvent, const char*> cases[] = {
        {Program(5, 0x1ffd1, {0x5f, 0x44, 0x00}), "program 5 1ffd1 5f4400"},
        {Erase(0, 0x10000, 0x10000, false), "erase 0 10000 10000 sector"},
        {Erase(2, 0, 0x400000, true), "erase 2 0 400000 chip"},
        {MakeBusEvent(BusEventKind::Read, 1, 0x3ff000, 0x1000), "read 1 3ff000 1000"},
        {RangeCheck(5, 0, 0x80000, 2, 0xffff, 0xd927), "range-check 5 0 80000 2 ffff d927"},
    };
    for (const auto& [event, line] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line, qvstation::FormatBusEvent(event));
        BusEvent parsed;
        ASSERT_TRUE(qvstation::ParseBusEvent(line, parsed));
        EXPECT_EQ(event, parsed);
    }
    // Refused lines: empty, too few or too many fields, an odd count of hex digits, non-hex
    // digits, an erase that is neither sector nor chip, a result above 16 bits, an unknown kind,
    // and a doubled space.
    for (const char* bad :
         {"", "program 5 100", "program 5 100 abc", "program 5 100 zz", "erase 5 0 10 block", "read 5 0",
          "read 5 0 10 11", "range-check 5 0 10 2 0", "range-check 5 0 10 2 0 10000", "write 5 0 00", "read  5 0 10"}) {
        BusEvent parsed;
        EXPECT_FALSE(qvstation::ParseBusEvent(bad, parsed)) << bad;
    }
}

// The final line without a newline counts as still being written and is left out, so only the read
// event comes back. A malformed line fails the read and names its line number, and a missing file
// fails too.
TEST(BusRecordReaderTest, LeavesALineInProgressAndNamesABadOne) {
    qvtest::TemporaryFolder folder;
    BusRecordReader reader;
    std::string error;
    ASSERT_TRUE(reader.Read(folder.Write("a", "# qvstation bus record 1\nread 5 0 10\nerase 5 0 1"), error)) << error;
    EXPECT_EQ(std::vector<BusEvent>{MakeBusEvent(BusEventKind::Read, 5, 0, 0x10)}, reader.Events());
    EXPECT_FALSE(reader.Read(folder.Write("b", "read 5 0 10\nread 5 x 10\n"), error));
    EXPECT_NE(std::string::npos, error.find("line 2")) << error;
    EXPECT_FALSE(reader.Read(folder.File("missing"), error));
}

// Unlike the fault fixture, this starts without --record: the record is turned on and off by
// control lines.
class StationRecordTest : public StationTest {
protected:
    void SetUp() override {
        StartUsb(kAm29F040);
        m_link = OpenUsb();
        ASSERT_EQ(110, m_link->LinkSetCartPower(1));
        LoadSequences(*m_link, 5);
    }

    // Reads the record as it stands at the call, so it can be checked while the emulator still
    // runs.
    std::vector<BusEvent> Events(const std::string& path) {
        BusRecordReader reader;
        std::string error;
        EXPECT_TRUE(reader.Read(path, error)) << error;
        return reader.Events();
    }

    std::unique_ptr<CPodLinkB> m_link;
};

// The write at 0x80 comes before "record start" and must not appear. After that, every request in
// order gives one event.
TEST_F(StationRecordTest, RecordsWhatTheChipAndTheHostDidBetweenStartAndStop) {
    const std::string path = m_folder.File("record");
    const uint8_t three[] = {0xAA, 0xBB, 0xCC};
    const uint8_t one = 0xDD;
    ASSERT_EQ(110, m_link->LinkWrite(0x80, 1, &one)) << "before the record: not in it";
    ASSERT_EQ("ok record start " + path, m_station.Control("record start " + path));
    ASSERT_EQ(110, m_link->LinkWrite(0x100, 3, three));
    ASSERT_EQ(110, m_link->LinkWrite(0x103, 1, &one));
    ASSERT_EQ(110, m_link->LinkEraseSector(0x10000));
    uint16_t sum = 0;
    // A byte sum from seed 0, so the recorded result is 0xAA + 0xBB + 0xCC + 0xDD = 0x30E.
    ASSERT_EQ(110, m_link->LinkRangeCheck(0x100, 4, podlink::kRangeCheckByteSum, &sum));
    uint8_t data[4];
    ASSERT_EQ(110, m_link->LinkRead(0x100, 4, data));

    // Read while the emulator runs: each request's lines are out with its
    // answer.
    const std::vector<BusEvent> expected = {
        Program(5, 0x100, {0xAA, 0xBB, 0xCC}),
        Program(5, 0x103, {0xDD}),
        Erase(5, 0x10000, 0x10000, false),
        RangeCheck(5, 0x100, 4, 2, 0, 0xAA + 0xBB + 0xCC + 0xDD),
        MakeBusEvent(BusEventKind::Read, 5, 0x100, 4),
    };
    EXPECT_EQ(expected, Events(path));

    // After the stop, the chip erase adds nothing, a second stop is an error, and a start in a
    // missing folder is refused.
    ASSERT_EQ("ok record stop", m_station.Control("record stop"));
    ASSERT_EQ(110, m_link->LinkEraseChip());
    EXPECT_EQ(expected, Events(path)) << "nothing after the stop";
    EXPECT_EQ("error no record is being kept: record stop", m_station.Control("record stop"));
    EXPECT_EQ(0u,
              m_station.Control("record start " + m_folder.File("no/such/folder/r")).rfind("error cannot write", 0));
}

// A chip erase is one event over all 0x80000 bytes, flagged chip. A 4096-byte write is one program
// event carrying all of its bytes.
TEST_F(StationRecordTest, RecordsAWholeChipEraseAndOneLinePerBlock) {
    const std::string path = m_folder.File("record");
    ASSERT_EQ("ok record start " + path, m_station.Control("record start " + path));
    ASSERT_EQ(110, m_link->LinkEraseChip());
    std::vector<uint8_t> block(4096, 0x00);
    ASSERT_EQ(110, m_link->LinkWrite(0x2000, 4096, block.data()));
    EXPECT_EQ((std::vector<BusEvent>{Erase(5, 0, 0x80000, true), Program(5, 0x2000, block)}), Events(path));
}

} // namespace
} // namespace podlink_test
