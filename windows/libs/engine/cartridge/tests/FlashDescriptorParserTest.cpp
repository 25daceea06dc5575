// The flash descriptor format: numbers with units and bases, sector
// placement, target look-ups, identification, sequence records, and what a
// broken or hostile file gets.
#include "engine/cartridge/FlashDescriptorParser.h"

#include "TempAppData.h"

#include "utils/config/config.h"
#include "utils/files/FileManager.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// Puts a body inside a FlashDescriptor root element in the parser's namespace, so that its
// elements are read rather than ignored as foreign.
std::string Wrap(const std::string& body) {
    return std::string("<FlashDescriptor xmlns=\"") + kFlashDescriptorNamespace + "\">" + body + "</FlashDescriptor>";
}

// Feeds the whole wrapped text in one call marked final, then returns what Finish built, or null
// when the parser refused the text.
std::unique_ptr<FlashDescriptor> Parse(const std::string& body) {
    FlashDescriptorParser parser("test.xml");
    const std::string text = Wrap(body);
    parser.Feed(text.data(), text.size(), true);
    return parser.Finish();
}

// Builds one sector list on chip select 0 holding a single sector, so that a test can reach the
// field through sectorLists[0].sectors[0].
std::string OneSector(const std::string& sector) {
    return "<SectorList><CS>0</CS><Sector>" + sector + "</Sector></SectorList>";
}

struct NumberCase {
    const char* element; // a Size element
    uint32_t expected;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

// Reads each Size element through the parser and compares the sector's size in bytes with the
// expected value.
TEST_P(NumberTest, SizeReadsAsBytes) {
    const auto descriptor = Parse(OneSector(GetParam().element));
    ASSERT_NE(nullptr, descriptor);
    ASSERT_EQ(1u, descriptor->sectorLists[0].sectors.size());
    EXPECT_EQ(GetParam().expected, descriptor->sectorLists[0].sectors[0].size);
}

// Units scale to bytes and bit units divide by eight, rounding down: 8 Kb is 8192 bits, which is
// 1024 bytes, 17 bits is 2 bytes, and 4 Gb is 2^32 bits, which is 0x20000000 bytes. Base 16 takes
// the digits with or without 0x, and spaces around the number are trimmed.
INSTANTIATE_TEST_SUITE_P(
    UnitsAndBases, NumberTest,
    ::testing::Values(NumberCase{"<Size unit='KBytes'>64</Size>", 65536},
                      NumberCase{"<Size base='16'>5555</Size>", 0x5555}, NumberCase{"<Size base='16'>0x10</Size>", 16},
                      NumberCase{"<Size unit='Kb'>8</Size>", 1024}, NumberCase{"<Size unit='bits'>17</Size>", 2},
                      NumberCase{"<Size unit='MB'>1</Size>", 1048576},
                      NumberCase{"<Size unit='Gb'>4</Size>", 0x20000000}, NumberCase{"<Size base='2'>101</Size>", 5},
                      NumberCase{"<Size> 12 </Size>", 12},
                      // Values that cannot be read leave the field at its default.
                      NumberCase{"<Size unit='Kib'>64</Size>", 0}, NumberCase{"<Size base='8'>9</Size>", 0},
                      NumberCase{"<Size base='1'>1</Size>", 0}, NumberCase{"<Size>12abc</Size>", 0},
                      NumberCase{"<Size></Size>", 0}));

// Each of these sizes is at least 2^32 bytes (4 GB is exactly 2^32), so Feed fails, Finish returns
// null and the failure message names the 32-bit limit.
TEST(FlashDescriptorTest, NumbersOver32BitsRefuseTheDescriptor) {
    for (const char* size :
         {"<Size unit='GB'>4</Size>", "<Size>4294967296</Size>", "<Size>99999999999999999999999</Size>"}) {
        SCOPED_TRACE(size);
        FlashDescriptorParser parser("big.xml");
        const std::string text = Wrap(OneSector(size));
        EXPECT_FALSE(parser.Feed(text.data(), text.size(), true));
        EXPECT_EQ(nullptr, parser.Finish());
        EXPECT_NE(std::string::npos, parser.FailureMessage().find("does not fit 32 bits"));
    }
    // A start of 0xFFFFFFFF plus a size of 2 runs past the 32-bit address space, so the descriptor
    // is refused even though each number fits.
    EXPECT_EQ(nullptr, Parse(OneSector("<Start base='16'>FFFFFFFF</Start><Size>2</Size>"))) << "ends past 32 bits";
    // A chip select of 70000 refuses the whole descriptor.
    EXPECT_EQ(nullptr, Parse("<SectorList><CS>70000</CS></SectorList>"));
    // One byte repeated four billion times is refused as too many sectors.
    EXPECT_EQ(nullptr, Parse(OneSector("<Size>1</Size><Repeat>4000000000</Repeat>"))) << "too many sectors";
}

// The first list repeats one 0x10000-byte sector four times. The second mixes explicit starts, a
// sector with no Start and a repeat, and the third has no CS at all.
TEST(FlashDescriptorTest, SectorsRepeatAndLieBackToBack) {
    const auto descriptor = Parse(
        "<SectorList><CS>0</CS><Sector><Size base='16'>10000</Size><Repeat>4</Repeat></Sector></SectorList>"
        "<SectorList><CS>1</CS><Sector><Start>256</Start><Size>256</Size></Sector><Sector><Size>512</Size></Sector>"
        "<Sector><Start>4096</Start><Size>1024</Size><Repeat>2</Repeat></Sector></SectorList>"
        "<SectorList><Sector><Size>100</Size></Sector></SectorList>");
    ASSERT_NE(nullptr, descriptor);
    const auto& first = descriptor->sectorLists[0];
    ASSERT_EQ(4u, first.sectors.size());
    // Repeated sectors lie back to back: 0, 0x10000, 0x20000, 0x30000.
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(index * 0x10000, first.sectors[index].start);
    }
    // The chip select's size is where its last sector ends: 0x30000 + 0x10000.
    EXPECT_EQ(0x40000u, descriptor->ChipSelectSize(first));
    const auto& second = descriptor->sectorLists[1];
    ASSERT_EQ(4u, second.sectors.size());
    EXPECT_EQ(512u, second.sectors[1].start) << "no Start: right behind the one before";
    EXPECT_EQ(4096u, second.sectors[2].start);
    // 4096 plus the 1024-byte size gives the second copy's start.
    EXPECT_EQ(5120u, second.sectors[3].start) << "a repeated Start advances by the size";
    // 6144 is the end of the last sector (5120 + 1024), not the sum of the sizes (256 + 512 + 2048
    // = 2816). The gap before 4096 is counted.
    EXPECT_EQ(6144u, descriptor->ChipSelectSize(second));
    // The capacity adds the size of each list: 0x40000, 6144, and 100 for the list without a chip
    // select.
    EXPECT_EQ(0x40000u + 6144u + 100u, descriptor->Capacity());

    EXPECT_EQ(&first, descriptor->FindSectorList(0));
    // The list with no CS answers a chip select that no list names.
    EXPECT_EQ(&descriptor->sectorLists[2], descriptor->FindSectorList(5)) << "CS -1 stands for every chip select";
}

TEST(FlashDescriptorTest, TargetsAnswerTheirStationsAndAnyListAnswersBothGenerations) {
    const auto descriptor = Parse(
        "<SequenceList Target='QV2002 Only'><ZelPortType>1</ZelPortType></SequenceList>"
        "<SequenceList><ZelPortType>2</ZelPortType></SequenceList>"
        "<SequenceList Target='ZelPort'><ZelPortType>3</ZelPortType></SequenceList>"
        "<Qualification Target='Something else'><ReleaseLevel>Candidate</ReleaseLevel></Qualification>");
    ASSERT_NE(nullptr, descriptor);
    // A list with a target answers only its own target. The list without one answers QV2001Only
    // and QVAny, and no list answers ACPOnly.
    EXPECT_EQ(1u, descriptor->FindSequenceList(kTargetQV2002Only)->zelPortType);
    EXPECT_EQ(2u, descriptor->FindSequenceList(kTargetQV2001Only)->zelPortType);
    EXPECT_EQ(2u, descriptor->FindSequenceList(kTargetQVAny)->zelPortType);
    EXPECT_EQ(3u, descriptor->FindSequenceList(kTargetZelPort)->zelPortType);
    EXPECT_EQ(nullptr, descriptor->FindSequenceList(kTargetACPOnly));
    // The qualification's target text is not one the parser knows, yet it answers both QV2001Only
    // and QV2002Only.
    ASSERT_NE(nullptr, descriptor->FindQualification(kTargetQV2001Only));
    EXPECT_EQ(kReleaseCandidate, descriptor->FindQualification(kTargetQV2002Only)->releaseLevel);

    // Linker types 1 and 2 map to QV2001Only, 3 and 4 to QV2002Only, and 0 and negative values to
    // no target.
    const std::pair<int32_t, FlashTarget> linkers[] = {{1, kTargetQV2001Only}, {2, kTargetQV2001Only},
                                                       {3, kTargetQV2002Only}, {4, kTargetQV2002Only},
                                                       {0, kTargetNone},       {-1, kTargetNone}};
    for (const auto& [linkerType, target] : linkers) {
        EXPECT_EQ(target, FlashDescriptor::TargetForLinker(linkerType)) << linkerType;
    }
}

TEST(FlashDescriptorTest, IdentificationPairsAndAnyId) {
    // An ID element holding no address and data pair sets anyId. The remapper text Present reads
    // as 2.
    const auto any = Parse("<PartName>RAM</PartName><ID><Remapper>Present</Remapper></ID>");
    ASSERT_NE(nullptr, any);
    EXPECT_EQ(1, any->anyId);
    EXPECT_EQ(2, any->remapper);
    EXPECT_EQ("RAM", any->name);

    // The first number is the address, whatever the element is called.
    const auto chip = Parse(
        "<ID><GetMfg><Data base='16'>10</Data><Address base='16'>01</Address></GetMfg>"
        "<GetPart><Address>1</Address></GetPart><Remapper>Sideways</Remapper></ID>");
    ASSERT_NE(nullptr, chip);
    EXPECT_EQ(0, chip->anyId);
    EXPECT_EQ(0x10u, chip->ids[kGetMfg].address);
    EXPECT_EQ(0x01, chip->ids[kGetMfg].data);
    EXPECT_EQ(1, chip->idPresent[kGetMfg]);
    // GetPart gives only one number, so the pair is not marked present.
    EXPECT_EQ(0, chip->idPresent[kGetPart]) << "half a pair";
    // Sideways is not a known remapper text, so remapper keeps 1.
    EXPECT_EQ(1, chip->remapper) << "an unknown text keeps the value";
}

TEST(FlashDescriptorTest, SequencesBecomeStationRecordsWithTheirFillBytes) {
    const auto descriptor = Parse(
        "<SequenceList><SeqProgramByte>"
        "<Strobe><Address base='16'>555</Address><Data base='16'>AA</Data></Strobe>"
        "<Strobe><Address base='16'>2AA</Address><Data base='16'>55</Data></Strobe>"
        "<VerifyFlag>1</VerifyFlag><ReadWriteFlag>2</ReadWriteFlag></SeqProgramByte>"
        "<SeqReadArray><Strobe><Address>0</Address><Data base='16'>F0</Data></Strobe></SeqReadArray>"
        "<SeqEraseSector><FillRAM base='16'>FF</FillRAM></SeqEraseSector>"
        "</SequenceList>");
    ASSERT_NE(nullptr, descriptor);
    const FlashSequenceList& list = descriptor->sequenceLists[0];
    // ToSequenceInfo turns a parsed sequence into the station's record: the count of strobes
    // given, then fill for the unused slots.
    const CMD_ADDR_SEQUENCE_INFO program = list.sequences[kSeqProgramByte].ToSequenceInfo();
    EXPECT_EQ(2u, program.strobeCount);
    EXPECT_EQ(0x555u, program.addresses[0]);
    EXPECT_EQ(0x55, program.data[1]);
    // After the two strobes, address slots hold 0xFFFFFFFF and data slots hold 0xFF, up to
    // data[7], so each sequence has eight slots.
    EXPECT_EQ(0xFFFFFFFFu, program.addresses[2]);
    EXPECT_EQ(0xFF, program.data[7]);
    EXPECT_EQ(1u, program.verifyFlag);
    EXPECT_EQ(2u, program.readWriteFlag);
    const CMD_ADDR_SEQUENCE_INFO read = list.sequences[kSeqReadArray].ToSequenceInfo();
    // The read-array sequence fills unused addresses with 0 rather than 0xFFFFFFFF.
    EXPECT_EQ(0u, read.addresses[1]);
    EXPECT_EQ(0xFF, list.sequences[kSeqEraseSector].fillRam);
    // A sequence without FillRAM keeps -1, while SeqEraseSector reads FF as 0xFF.
    EXPECT_EQ(-1, list.sequences[kSeqEraseChip].fillRam);
    // The fill byte depends on the kind of sequence: 0xFF for GetID and 0x00 for the MBW byte
    // prefix, neither of which the file mentions.
    EXPECT_EQ(0xFF, list.sequences[kSeqGetID].fillByte);
    EXPECT_EQ(0x00, list.sequences[kSeqMBWBytePrefix].fillByte);
}

TEST(FlashDescriptorTest, ForeignAndMisplacedElementsAreIgnored) {
    // A PartName in another namespace, a Sector outside any SectorList and a Sector inside an
    // unknown Extra element are all skipped, and reading goes on.
    const auto descriptor = Parse(
        "<PartName xmlns='urn:other'>Wrong</PartName><PartName>Right</PartName>"
        "<Sector><Size>5</Size></Sector>"
        "<SectorList><Extra><Sector><Size>7</Size></Sector></Extra><Sector><Size>9</Size></Sector></SectorList>");
    ASSERT_NE(nullptr, descriptor);
    EXPECT_EQ("Right", descriptor->name);
    ASSERT_EQ(1u, descriptor->sectorLists.size());
    ASSERT_EQ(1u, descriptor->sectorLists[0].sectors.size());
    EXPECT_EQ(9u, descriptor->sectorLists[0].sectors[0].size);
}

class DescriptorFileTest : public ::testing::Test {
protected:
    // The main log's lines without their time stamps, after it has closed.
    std::vector<std::string> CloseLog() {
        // Shutdown and reset come before the read, so the test reads the log file after the logger
        // has closed.
        m_log->Shutdown();
        m_log.reset();
        std::vector<std::string> lines;
        std::istringstream in(m_appData.read("QV2002.twx"));
        for (std::string line; std::getline(in, line);) {
            // Everything up to and including the first "> " is the time stamp part, and it is cut
            // off. A line without that marker is kept whole.
            const size_t text = line.find("> ");
            lines.push_back(text == std::string::npos ? line : line.substr(text + 2));
        }
        return lines;
    }

    static size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    qvtest::TempAppData m_appData;
    // Declared after m_appData, so the log is created once the temporary app data exists.
    std::unique_ptr<CLogger> m_log = MakeLog();

private:
    static std::unique_ptr<CLogger> MakeLog() {
        auto log = std::make_unique<CLogger>("QV2002.twx");
        log->LogTask()->SetQueueWait(20); // so that Shutdown is quick
        return log;
    }
};

TEST_F(DescriptorFileTest, SyntaxErrorGives123AndOneLogLineWithItsLine) {
    const std::string path = m_appData.write("flash/bad.xml", Wrap("\n<PartName>x</PartName>\n<Sector>\n"));
    std::unique_ptr<FlashDescriptor> descriptor;
    // 123 is the result for a file the parser refuses, and no descriptor is handed back.
    EXPECT_EQ(123, ParseDescriptorFile(FileManager::makeLocation(path), descriptor));
    EXPECT_EQ(nullptr, descriptor);
    const auto lines = CloseLog();
    EXPECT_EQ(1u, CountContaining(lines, "XML Parser error in file " + path));
    EXPECT_EQ(1u, CountContaining(lines, "at line 4"));
}

TEST_F(DescriptorFileTest, SequenceOverEightStrobesIsRefusedWithALogLine) {
    std::string strobes;
    // Nine strobes, one more than a sequence's eight slots.
    for (int index = 0; index < 9; ++index) {
        strobes += "<Strobe><Address>0</Address><Data>0</Data></Strobe>";
    }
    const std::string path = m_appData.write(
        "flash/long.xml", Wrap("<SequenceList><SeqEraseChip>" + strobes + "</SeqEraseChip></SequenceList>"));
    std::unique_ptr<FlashDescriptor> descriptor;
    EXPECT_EQ(123, ParseDescriptorFile(FileManager::makeLocation(path), descriptor));
    EXPECT_EQ(nullptr, descriptor);
    EXPECT_EQ(1u, CountContaining(CloseLog(), "SeqEraseChip has more than 8 strobes"));
}

TEST_F(DescriptorFileTest, MissingFileGives122) {
    std::unique_ptr<FlashDescriptor> descriptor;
    // 122 is the result when the descriptor file does not exist.
    EXPECT_EQ(122, ParseDescriptorFile(FileManager::makeLocation(m_appData.common().Path() + "/none.xml"), descriptor));
}

TEST_F(DescriptorFileTest, ListsTheXmlFilesOfFlashDir) {
    std::vector<FileLocation> files;
    m_appData.write("control/base.config.xml", "<configuration/>");
    // A configuration without flash-dir gives 132 and lists nothing.
    EXPECT_EQ(132, ListDescriptorFiles(files)) << "flash-dir is not set";
    // Shuts the configuration down before the rewrite, so that the next call sees the new
    // flash-dir.
    config::shutdown();
    m_appData.write("control/base.config.xml",
                    "<configuration><nvPair><flash-dir>chips</flash-dir></nvPair></configuration>");
    m_appData.write("chips/one.xml", Wrap(""));
    m_appData.write("chips/two.xml", Wrap(""));
    m_appData.write("chips/notes.txt", "");
    // flash-dir is relative, so it resolves to chips under the app data, and only the .xml files
    // are listed, not notes.txt.
    ASSERT_EQ(110, ListDescriptorFiles(files));
    std::vector<std::string> names;
    for (const FileLocation& file : files) {
        names.push_back(file.FileName());
    }
    // Sorted before comparing, because the test does not rely on the order of the listing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"one.xml", "two.xml"}), names);
}

} // namespace
