// The diagnostics against the station emulator: passing runs on every
// cartridge type, each failure the way hardware fails (line, erase and status
// faults of the emulator, descriptors that do not fit the chip) and the exact
// bus work of the memory tests.
#include "DiagTaskFixture.h"

#include "engine/diagnostics/DiagPatterns.h"
#include "engine/images/ZPKRecordSource.h"

#include "BusRecordReader.h"

#include "utils/files/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace cartridgetest {
namespace {

using qvstation::BusEvent;
using qvstation::BusEventKind;
using qvtest::Message;
using qvtest::Received;

// The shipped diag image is walked record by record with its data. It must hold exactly two
// records in this order: the note file's bytes at 0x1400000, then kLastRecord at 0x1430000. The
// walk itself must end with 110.
TEST_F(DiagTaskTest, ShippedImageHoldsTheNoteForChipSelectFiveOnly) {
    std::vector<std::pair<uint32_t, std::string>> records;
    // ForEach calls the lambda once per record, and returning Continue keeps the walk going, so
    // every record of the image is collected.
    const int status = ZPKRecordSource::ForEach(
        FileManager::makeLocation(kShippedImage), ZPKRecordSource::Content::WithData, [&](ZPKRecord& record) {
            const Ref<SharedBytes> data = record.data();
            // Each record's payload is copied into a string so that the pair compares byte for
            // byte with the note read from disk.
            records.emplace_back(record.address, std::string(data->data(), data->data() + data->size()));
            return ZPKRecordSource::Next::Continue;
        });
    ASSERT_EQ(status, 110);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{0x1400000, qvtest::readWholeFile(kNoteSource)},
                                                                    {0x1430000, kLastRecord}};
    // Vector equality checks the count and the order as well as the content, so an extra or
    // reordered record fails here too.
    EXPECT_EQ(records, expected) << "data/control/diag.zpk is older than its note: build the diag_image target";
}

// Each shipped descriptor gets its own case and emulator. The long list must return 110 with no
// error reports, and chip select 5 must hold the final image. Progress must end at 100 percent
// with 0 seconds left, and there must be one success screen and log lines for all 24 tests.
TEST_F(DiagTaskTest, LongRunPassesOnEveryShippedCartridgeType) {
    for (const std::string& sample : ShippedDescriptorNames()) {
        SCOPED_TRACE(sample);
        // NewCase is called before each sample, so the checks below look only at this sample's
        // run.
        NewCase();
        EmulatedCartridge station;
        station.UseSample(sample);
        ASSERT_TRUE(station.Start());
        ASSERT_EQ(Run(DiagMode::LongDiag), 110);
        EXPECT_TRUE(ErrorReports().empty());
        // The chip file is the sample's name with "-cs5.bin" appended, so the image checked is the
        // one the emulator keeps for chip select 5.
        ExpectFinalImage(station.ReadChip(sample + "-cs5.bin"));
        const std::vector<Received> progress = Of(Message::Progress);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().percent, 100);
        EXPECT_EQ(progress.back().seconds, 0);
        EXPECT_EQ(Of(Message::SuccessScreen).size(), 1u);
        const std::vector<std::string> lines = LogLines();
        EXPECT_TRUE(Contains(lines, "--- Test 24 / 24 ---"));
        EXPECT_TRUE(Contains(lines, "Address Bus Test Passed"));
        EXPECT_TRUE(Contains(lines, "\nDiagnostic test completed successfully!\n"));
        // A passing run logs that no ZirAZI test is configured, and that skip does not make the
        // run fail.
        EXPECT_TRUE(Contains(lines, "No ZirAZI test configured, skipping"));
    }
    // This is read after the loop: passed runs leave the installation flag at 1.
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
}

// Two short runs go against one station. The first success screen is titled "install" and the
// second "diag". The flag is 1 and the settings are saved after the first run.
TEST_F(DiagTaskTest, FirstPassedRunAnnouncesTheInstallationLaterOnesTheTests) {
    ASSERT_TRUE(Start("am29f040"));
    ASSERT_EQ(Run(DiagMode::ShortDiag), 110);
    ASSERT_EQ(Of(Message::SuccessScreen).size(), 1u);
    EXPECT_EQ(Of(Message::SuccessScreen)[0].title, "install");
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
    EXPECT_TRUE(settings.SettingsSaved());

    ASSERT_EQ(Run(DiagMode::ShortDiag), 110);
    ASSERT_EQ(Of(Message::SuccessScreen).size(), 2u);
    EXPECT_EQ(Of(Message::SuccessScreen)[1].title, "diag");
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
    task.reset(); // the tracker stores the last passed list's times
    // After two short runs, the short list's key holds a value, while the "diags-x" key stays at
    // -1.
    EXPECT_NE(Setting("diags-01-a4-4-014"), -1);
    EXPECT_EQ(Setting("diags-x-01-a4-4-000"), -1) << "no long list ran";
    const std::vector<std::string> lines = LogLines();
    // Both runs went through all 15 tests of the short list, so its last header is logged twice.
    EXPECT_EQ(CountOf(lines, "--- Test 15 / 15 ---"), 2u);
    EXPECT_TRUE(Contains(lines, "Cartridge present and powered!"));
    EXPECT_TRUE(Contains(lines, "Power statistics: CurrentValue: 0x"));
}

// With web use set to None, no success screen is sent at all. The installation flag is still set
// to 1, and the log says the ZirAZI connection test was skipped.
TEST_F(DiagTaskTest, WeblessRunsAnnounceNothingButStillMarkTheInstallation) {
    diagSettings.web = WebUse::None;
    ASSERT_TRUE(Start("sst39sf040"));
    ASSERT_EQ(Run(DiagMode::ShortDiag), 110);
    EXPECT_TRUE(Of(Message::SuccessScreen).empty());
    EXPECT_EQ(Setting("successful-installation-flag"), 1);
    EXPECT_TRUE(Contains(LogLines(), "ZirAZI connection test skipped, running in noweb mode"));
}

// Each failure the way the hardware shows it, with the number the user is
// told and the log line that says what went wrong.
TEST_F(DiagTaskTest, EachFailureIsReportedWithItsNumberAndLogLine) {
    const std::string am29f040 = qvtest::readWholeFile(std::string(QV_SOURCE_DIR) + "/data/flash/am29f040.xml");
    const std::string sectors = "<Sector><Size unit=\"KBytes\">64</Size><Repeat>8</Repeat></Sector>";
    // Copies the shipped am29f040 descriptor and swaps its single sector line (eight 64 KB
    // sectors) for the given XML, which gives each descriptor case a chip description that no
    // longer fits the chip.
    auto withSectors = [&](const std::string& replacement) {
        std::string xml = am29f040;
        xml.replace(xml.find(sectors), sectors.size(), replacement);
        return xml;
    };
    // One failure case. It names the list to run, the point where the emulator control goes, an
    // optional descriptor, and the number and log line the run must produce.
    struct Case {
        const char* name;
        DiagMode kind;
        int before; // the test the control line goes before; 0: at the start
        std::string control;
        std::string descriptor; // replaces the shipped am29f040.xml when given
        // This is the value Run must return and the only entry ErrorReports may hold.
        int number;
        std::string logLine;
    } cases[] = {
        {"address line stuck low", DiagMode::LongDiag, 0, "fault address-stuck 5 12 0", "", 151,
         "address bus test failed - Checksum verification"},
        {"high address line stuck: pages too small", DiagMode::LongDiag, 0, "fault address-stuck 5 16 0", "", 166,
         "Sector definition for page 0 as defined by .qcf file appears wrong (too small)"},
        {"high address line stuck: the short list", DiagMode::ShortDiag, 0, "fault address-stuck 5 16 0", "", 154,
         "read/Write failure - page 0"},
        {"address lines shorted", DiagMode::LongDiag, 0, "fault address-short 5 11 14", "", 152,
         "Erase failure - page"},
        {"a byte of the top page stops erasing", DiagMode::ShortDiag, 0, "fault erase-leaves 5 1 0x7FFFE", "", 153,
         "Erase failure - page 7"},
        {"a byte stops erasing", DiagMode::LongDiag, 0, "fault erase-leaves 5 3 0x1234", "", 169,
         "Blank Verification Failed!"},
        {"a byte of page 0 stops erasing", DiagMode::ShortDiag, 0, "fault erase-leaves 5 3 0x1234", "", 150,
         "Starting erase Page 0"},
        {"a lost write on the data bus", DiagMode::LongDiag, 13, "fault lose-writes 1", "", 159,
         "Starting write data bus test - walking zeroes"},
        {"a lost byte of the random block", DiagMode::LongDiag, 15, "fault lose-writes 1", "", 174,
         "Starting write data bus test - Pseudo-random block"},
        {"a page that does not erase", DiagMode::LongDiag, 19, "fault erase-leaves 5 1 0x100", "", 148,
         "Page erase failed"},
        {"a lost byte of a page", DiagMode::LongDiag, 19, "fault lose-writes 1", "", 149,
         "Page write failed - checksum verification"},
        {"a blank check that cannot run", DiagMode::LongDiag, 19, "fault status range-check 194 1", "", 131,
         "Starting page map (0/7) test"},
        {"a lost byte of a block", DiagMode::LongDiag, 21, "fault lose-writes 1", "", 156,
         "Difference at 0, got ff expecting 0"},
        {"the station's own erase failure", DiagMode::LongDiag, 0, "fault status erase-sector 196 1", "", 196,
         "Checking page 0"},
        {"the cartridge pulled out", DiagMode::ShortDiag, 3, "pull", "", 161, "Cartridge failed LinkGetPresence()!"},
        {"descriptor pages larger than the chip's sectors", DiagMode::LongDiag, 0, "",
         withSectors("<Sector><Size unit=\"KBytes\">128</Size><Repeat>4</Repeat></Sector>"), 165,
         "Sector definition for page 0 as defined by .qcf file appears wrong (too large)"},
        {"descriptor pages that overlap", DiagMode::ShortDiag, 0, "",
         withSectors("<Sector><Size unit=\"KBytes\">64</Size></Sector>"
                     "<Sector><Start base=\"16\">F000</Start><Size unit=\"KBytes\">64</Size></Sector>"),
         167, "Sector definition for page 1 as defined by .qcf file appears wrong (overlaps prior segment)"},
        {"descriptor pages with a hole", DiagMode::ShortDiag, 0, "",
         withSectors("<Sector><Size unit=\"KBytes\">64</Size></Sector>"
                     "<Sector><Start base=\"16\">40000</Start><Size unit=\"KBytes\">64</Size><Repeat>4</Repeat>"
                     "</Sector>"),
         128, "--- Test 5 / 15 ---"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewCase();
        // Only the am29f040 descriptor is shipped for each case, and it is overwritten when the
        // case brings its own XML.
        settings.UseShippedDescriptors({"am29f040"});
        if (!c.descriptor.empty()) {
            settings.WriteDescriptor("am29f040", c.descriptor);
        }
        EmulatedCartridge station;
        station.UseSample("am29f040");
        ASSERT_TRUE(station.Start());
        // Before needs the list's test count to place a control line: 24 for the long list, 15 for
        // the short one.
        const int count = c.kind == DiagMode::LongDiag ? 24 : 15;
        // A control with before 0 goes to the emulator before the run starts. One with before > 0
        // is held until that test. Descriptor cases have neither, so nothing is sent.
        if (c.before == 0 && !c.control.empty()) {
            ASSERT_TRUE(station.Control(c.control));
        } else if (c.before > 0) {
            Before(c.before, count, c.control);
        }
        ControlLinesTo(station);
        EXPECT_EQ(Run(c.kind), c.number);
        EXPECT_EQ(ErrorReports(), std::vector<int>{c.number});
        const std::vector<std::string> lines = LogLines();
        // On a miss, the message also prints every log line containing "ail", which catches both
        // "failed" and "failure", to show what did fail.
        EXPECT_TRUE(Contains(lines, c.logLine)) << c.logLine << ::testing::PrintToString(Matching(lines, "ail"));
        EXPECT_TRUE(Contains(lines, "\nDiagnostic test failed!\n"));
        EXPECT_TRUE(Of(Message::SuccessScreen).empty());
        task.reset();
        ControlLinesTo(cartridge);
    }
}

// What the memory tests did on the bus, from the emulator's record: the
// pattern's addresses and bytes, the address bus test's zeroes and sums, the
// page map's erases, buffers and checks, and how many erases each took.
TEST_F(DiagTaskTest, BusRecordShowsTheMemoryTestsWork) {
    // The record file lies in the fixture's cartridge folder and is handed to the emulator through
    // --record before the run.
    const std::string record = cartridge.File("bus.txt");
    ASSERT_TRUE(Start("am29f040", {"--record", record}));
    ASSERT_EQ(Run(DiagMode::LongDiag), 110);
    qvstation::BusRecordReader reader;
    std::string error;
    ASSERT_TRUE(reader.Read(record, error)) << error;
    const std::vector<BusEvent>& events = reader.Events();

    // The five erase-all tests (11, 16, 18, 20, 22) erase the chip whole and
    // divide the record into its parts.
    std::vector<size_t> chipErases;
    // Collects the indexes of the whole-chip erases, which serve as the boundaries of the test
    // segments below.
    for (size_t index = 0; index < events.size(); ++index) {
        if (events[index].kind == BusEventKind::Erase && events[index].wholeChip) {
            chipErases.push_back(index);
        }
    }
    ASSERT_EQ(chipErases.size(), 5u);
    // The events of a kind on chip select 5 strictly between two others;
    // kBeginning stands before the first.
    constexpr size_t kBeginning = SIZE_MAX;
    // Both ends are excluded. With from = kBeginning = SIZE_MAX, from + 1 wraps to 0, so the scan
    // starts at the first event.
    auto between = [&](size_t from, size_t to, BusEventKind kind) {
        std::vector<BusEvent> found;
        for (size_t index = from + 1; index < to; ++index) {
            // Only chip select 5 counts; events on other chip selects are ignored.
            if (events[index].kind == kind && events[index].chipSelect == 5) {
                found.push_back(events[index]);
            }
        }
        return found;
    };

    // Tests 1 to 10: each of the 7 page boundaries takes 4 sector erases,
    // each pattern write 8 (one per page its walk reaches). The patterns are
    // single bytes at the walk's addresses, key 1 then key 2.
    EXPECT_EQ(between(kBeginning, chipErases[0], BusEventKind::Erase).size(), 7u * 4u + 2u * 8u);
    // The walk covers 0x80000 bytes, which is eight 64 KB pages.
    const std::vector<DiagPatterns::Visit> walk = DiagPatterns::PatternWalk(0x80000);
    std::vector<std::pair<uint32_t, uint8_t>> expected;
    // Key 1's pairs come before key 2's, which is the order the programs must appear in.
    for (uint8_t key : {1, 2}) {
        const auto table = DiagPatterns::PatternTable(key);
        for (size_t index = 0; index < walk.size(); ++index) {
            expected.emplace_back(walk[index].address, table[index]);
        }
    }
    std::vector<std::pair<uint32_t, uint8_t>> patterns;
    for (const BusEvent& event : between(kBeginning, chipErases[0], BusEventKind::Program)) {
        // Only single-byte programs are taken as pattern writes.
        if (event.bytes.size() == 1) {
            patterns.emplace_back(event.offset, event.bytes[0]);
        }
    }
    EXPECT_EQ(patterns, expected);

    // Test 17: a zero at each address of the walk, then the sum of each page.
    const DiagPatterns::AddressBusWalk bus = DiagPatterns::AddressBusWrites(0x80000);
    std::vector<std::pair<uint32_t, uint8_t>> zeroes;
    // Every address of the first list, then of the second, is expected to receive a zero.
    for (const auto* part : {&bus.first, &bus.second}) {
        for (uint32_t address : *part) {
            zeroes.emplace_back(address, 0);
        }
    }
    std::vector<std::pair<uint32_t, uint8_t>> written;
    for (const BusEvent& event : between(chipErases[1], chipErases[2], BusEventKind::Program)) {
        for (size_t index = 0; index < event.bytes.size(); ++index) {
            // A program of several bytes is split into one pair per byte at offset + index, so it
            // compares with the expected single zeroes.
            written.emplace_back(event.offset + static_cast<uint32_t>(index), event.bytes[index]);
        }
    }
    EXPECT_EQ(written, zeroes);
    const std::vector<BusEvent> sums = between(chipErases[1], chipErases[2], BusEventKind::RangeCheck);
    // There is one range check per 64 KB page, and the chip has 8 pages.
    ASSERT_EQ(sums.size(), 8u);
    uint16_t total = 0;
    for (size_t page = 0; page < sums.size(); ++page) {
        EXPECT_EQ(sums[page].offset, page * 0x10000);
        EXPECT_EQ(sums[page].length, 0x10000u);
        EXPECT_EQ(sums[page].mode, 2);
        // The total is kept in 16 bits and wraps: for example, 60000 + 10000 becomes 4464.
        total = static_cast<uint16_t>(total + sums[page].result);
    }
    EXPECT_EQ(total, 55591);

    // Test 19: each page erased, checked blank, given the buffer and summed.
    const std::vector<BusEvent> erases = between(chipErases[2], chipErases[3], BusEventKind::Erase);
    const std::vector<BusEvent> programs = between(chipErases[2], chipErases[3], BusEventKind::Program);
    const std::vector<BusEvent> checks = between(chipErases[2], chipErases[3], BusEventKind::RangeCheck);
    ASSERT_EQ(erases.size(), 8u);
    ASSERT_EQ(programs.size(), 8u);
    // Each page gets two checks. The first is mode 0 with result 0xFF; the second is mode 2 over
    // 4096 bytes.
    ASSERT_EQ(checks.size(), 16u);
    const std::vector<uint8_t> buffer = DiagPatterns::PageMapBuffer();
    for (uint32_t page = 0; page < 8; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(erases[page].offset, page * 0x10000);
        EXPECT_EQ(erases[page].length, 0x10000u);
        EXPECT_EQ(programs[page].offset, page * 0x10000);
        EXPECT_TRUE(programs[page].bytes == buffer);
        EXPECT_EQ(checks[2 * page].mode, 0);
        EXPECT_EQ(checks[2 * page].result, 0xFF);
        EXPECT_EQ(checks[2 * page + 1].mode, 2);
        EXPECT_EQ(checks[2 * page + 1].length, 4096u);
    }
}

} // namespace
} // namespace cartridgetest
