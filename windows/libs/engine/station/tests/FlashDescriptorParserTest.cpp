// The flash descriptor format: numbers with units and bases, sector
// placement, target look-ups, identification, sequence records, and what a
// broken or hostile file gets.
#include "engine/station/FlashDescriptorParser.h"

#include "TempAppData.h"

#include "utils/config/config.h"
#include "utils/files/FileManager.h"
#include "utils/log/CLogTask.h"
#include "utils/log/CLogger.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Wraps the inner elements in a root element carrying the descriptor namespace, so each test
// writes only the body; elements in any other namespace are skipped, as
// ForeignAndMisplacedElementsAreIgnored shows.
std::string Wrap(const std::string& body) {
    return std::string("<FlashDescriptor xmlns=\"") + kFlashDescriptorNamespace + "\">" + body + "</FlashDescriptor>";
}

// Hands the whole document to one Feed call with the last-block flag set, then takes the result
// from Finish, which is null whenever the document was refused; the tests use that null as their
// failure check.
std::unique_ptr<FlashDescriptor> Parse(const std::string& body) {
    FlashDescriptorParser parser("test.xml");
    const std::string text = Wrap(body);
    parser.Feed(text.data(), text.size(), true);
    return parser.Finish();
}

// One sector list on chip select 0 holding a single sector, so a case reads its value back as
// sectorLists[0].sectors[0].
std::string OneSector(const std::string& sector) {
    return "<SectorList><CS>0</CS><Sector>" + sector + "</Sector></SectorList>";
}

struct NumberCase {
    const char* element; // a Size element
    uint32_t expected;
};

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

// A case passes only if the descriptor parses with exactly one sector, so a value that cannot be
// read still leaves a descriptor, with the size at 0.
TEST_P(NumberTest, SizeReadsAsBytes) {
    const auto descriptor = Parse(OneSector(GetParam().element));
    ASSERT_NE(descriptor, nullptr);
    ASSERT_EQ(descriptor->sectorLists[0].sectors.size(), 1u);
    EXPECT_EQ(GetParam().expected, descriptor->sectorLists[0].sectors[0].size);
}

// Kb and Gb count bits, so 8 Kb is 8 * 1024 / 8 = 1024 bytes and 4 Gb is 4 * 2^30 / 8 =
// 0x20000000; 17 bits gives 2 bytes, the fraction dropped. Base 16 also accepts a 0x prefix, and
// spaces around the digits are allowed.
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

// 4 GB is 4 * 2^30 = 4294967296, one more than 32 bits hold, the same value as the second case
// written out. Each refusal shows three ways at once: Feed returns false, Finish gives null, and
// the failure message names the overflow.
TEST(FlashDescriptorTest, NumbersOver32BitsRefuseTheDescriptor) {
    for (const char* size :
         {"<Size unit='GB'>4</Size>", "<Size>4294967296</Size>", "<Size>99999999999999999999999</Size>"}) {
        SCOPED_TRACE(size);
        FlashDescriptorParser parser("big.xml");
        const std::string text = Wrap(OneSector(size));
        EXPECT_FALSE(parser.Feed(text.data(), text.size(), true));
        EXPECT_EQ(parser.Finish(), nullptr);
        EXPECT_NE(std::string::npos, parser.FailureMessage().find("does not fit 32 bits"));
    }
    // A sector at 0xFFFFFFFF of size 2 would end at 0x100000001. Chip select 70000 is above
    // 0xFFFF. A repeat count of 4000000000 is refused even though every single value fits 32 bits.
    EXPECT_EQ(Parse(OneSector("<Start base='16'>FFFFFFFF</Start><Size>2</Size>")), nullptr) << "ends past 32 bits";
    EXPECT_EQ(Parse("<SectorList><CS>70000</CS></SectorList>"), nullptr);
    EXPECT_EQ(Parse(OneSector("<Size>1</Size><Repeat>4000000000</Repeat>")), nullptr) << "too many sectors";
}

// The first list repeats one 0x10000 sector four times, at 0, 0x10000, 0x20000 and 0x30000. In the
// second, the 512-byte sector follows the one at 256 and so starts at 512, and the repeated
// 1024-byte sector at 4096 gives a copy at 5120.
TEST(FlashDescriptorTest, SectorsRepeatAndLieBackToBack) {
    const auto descriptor = Parse(
        "<SectorList><CS>0</CS><Sector><Size base='16'>10000</Size><Repeat>4</Repeat></Sector></SectorList>"
        "<SectorList><CS>1</CS><Sector><Start>256</Start><Size>256</Size></Sector><Sector><Size>512</Size></Sector>"
        "<Sector><Start>4096</Start><Size>1024</Size><Repeat>2</Repeat></Sector></SectorList>"
        "<SectorList><Sector><Size>100</Size></Sector></SectorList>");
    ASSERT_NE(descriptor, nullptr);
    const auto& first = descriptor->sectorLists[0];
    ASSERT_EQ(first.sectors.size(), 4u);
    for (uint32_t index = 0; index < 4; ++index) {
        EXPECT_EQ(index * 0x10000, first.sectors[index].start);
    }
    EXPECT_EQ(descriptor->ChipSelectSize(first), 0x40000u);
    const auto& second = descriptor->sectorLists[1];
    ASSERT_EQ(second.sectors.size(), 4u);
    EXPECT_EQ(second.sectors[1].start, 512u) << "no Start: right behind the one before";
    EXPECT_EQ(second.sectors[2].start, 4096u);
    EXPECT_EQ(second.sectors[3].start, 5120u) << "a repeated Start advances by the size";
    // Chip select size is the end of the last sector, 5120 + 1024 = 6144, not the sum of the sizes
    // (256 + 512 + 2048 = 2816); Capacity adds the lists' sizes, the third list's 100 included.
    EXPECT_EQ(descriptor->ChipSelectSize(second), 6144u);
    EXPECT_EQ(0x40000u + 6144u + 100u, descriptor->Capacity());

    EXPECT_EQ(&first, descriptor->FindSectorList(0));
    // The third list gives no CS, so it matches chip select 5, which no other list names.
    EXPECT_EQ(&descriptor->sectorLists[2], descriptor->FindSectorList(5)) << "CS -1 stands for every chip select";
}

// Delays are kept as the numbers written; a descriptor without them leaves 0, read as unknown.
TEST(FlashDescriptorTest, TypicalTimesOfTheChip) {
    const auto timed =
        Parse("<EraseDelay>32000</EraseDelay><SectorEraseDelay>1000</SectorEraseDelay><ProgramDelay>7</ProgramDelay>");
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(32000u, timed->eraseDelay);
    EXPECT_EQ(1000u, timed->sectorEraseDelay);
    EXPECT_EQ(7u, timed->programDelay);
    const auto untimed = Parse("<PartName>x</PartName>");
    ASSERT_NE(untimed, nullptr);
    EXPECT_EQ(0u, untimed->sectorEraseDelay) << "unknown";
    EXPECT_EQ(0u, untimed->programDelay);
}

// A list without a Target answers both the QV2001-only and the any-QV look-ups, and a list named
// for QV2002 answers only that station. The qualification's unrecognised Target text still lets it
// answer both generations.
TEST(FlashDescriptorTest, TargetsAnswerTheirStationsAndAnyListAnswersBothGenerations) {
    const auto descriptor = Parse(
        "<SequenceList Target='QV2002 Only'><ZelPortType>1</ZelPortType></SequenceList>"
        "<SequenceList><ZelPortType>2</ZelPortType></SequenceList>"
        "<SequenceList Target='ZelPort'><ZelPortType>3</ZelPortType></SequenceList>"
        "<Qualification Target='Something else'><ReleaseLevel>Candidate</ReleaseLevel></Qualification>");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->FindSequenceList(kTargetQV2002Only)->zelPortType, 1u);
    EXPECT_EQ(descriptor->FindSequenceList(kTargetQV2001Only)->zelPortType, 2u);
    EXPECT_EQ(descriptor->FindSequenceList(kTargetQVAny)->zelPortType, 2u);
    EXPECT_EQ(descriptor->FindSequenceList(kTargetZelPort)->zelPortType, 3u);
    EXPECT_EQ(descriptor->FindSequenceList(kTargetACPOnly), nullptr);
    ASSERT_NE(descriptor->FindQualification(kTargetQV2001Only), nullptr);
    EXPECT_EQ(descriptor->FindQualification(kTargetQV2002Only)->releaseLevel, kReleaseCandidate);

    // Linker types 1 and 2 map to the QV2001 target, 3 and 4 to QV2002, and anything else, 0 and
    // -1 included, to no target.
    const std::pair<int32_t, FlashTarget> linkers[] = {{1, kTargetQV2001Only}, {2, kTargetQV2001Only},
                                                       {3, kTargetQV2002Only}, {4, kTargetQV2002Only},
                                                       {0, kTargetNone},       {-1, kTargetNone}};
    for (const auto& [linkerType, target] : linkers) {
        EXPECT_EQ(target, FlashDescriptor::TargetForLinker(linkerType)) << linkerType;
    }
}

TEST(FlashDescriptorTest, IdentificationPairsAndAnyId) {
    // An ID element with no identification pair sets anyId, and the Remapper text Present reads as
    // 2.
    const auto any = Parse("<PartName>RAM</PartName><ID><Remapper>Present</Remapper></ID>");
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->anyId, 1);
    EXPECT_EQ(any->remapper, 2);
    EXPECT_EQ(any->name, "RAM");

    // The first number is the address, whatever the element is called.
    const auto chip = Parse(
        "<ID><GetMfg><Data base='16'>10</Data><Address base='16'>01</Address></GetMfg>"
        "<GetPart><Address>1</Address></GetPart><Remapper>Sideways</Remapper></ID>");
    // GetMfg lists Data before Address, so the address is 0x10 and the data 0x01. GetPart has one
    // number only and is marked absent, and the unknown Remapper text leaves the value at 1.
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->anyId, 0);
    EXPECT_EQ(chip->ids[kGetMfg].address, 0x10u);
    EXPECT_EQ(chip->ids[kGetMfg].data, 0x01);
    EXPECT_EQ(chip->idPresent[kGetMfg], 1);
    EXPECT_EQ(chip->idPresent[kGetPart], 0) << "half a pair";
    EXPECT_EQ(chip->remapper, 1) << "an unknown text keeps the value";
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
    ASSERT_NE(descriptor, nullptr);
    const FlashSequenceList& list = descriptor->sequenceLists[0];
    // ToSequenceInfo packs the strobes into the station's fixed record of eight slots.
    const CMD_ADDR_SEQUENCE_INFO program = list.sequences[kSeqProgramByte].ToSequenceInfo();
    EXPECT_EQ(program.strobeCount, 2u);
    EXPECT_EQ(program.addresses[0], 0x555u);
    EXPECT_EQ(program.data[1], 0x55);
    // The unused slots take the sequence's fill: with 0xFF the address reads 0xFFFFFFFF and the
    // data 0xFF, up to the last slot, index 7.
    EXPECT_EQ(program.addresses[2], 0xFFFFFFFFu);
    EXPECT_EQ(program.data[7], 0xFF);
    EXPECT_EQ(program.verifyFlag, 1u);
    EXPECT_EQ(program.readWriteFlag, 2u);
    const CMD_ADDR_SEQUENCE_INFO read = list.sequences[kSeqReadArray].ToSequenceInfo();
    // The read-array sequence's unused slots come out 0, a different fill from the program
    // sequence.
    EXPECT_EQ(read.addresses[1], 0u);
    EXPECT_EQ(list.sequences[kSeqEraseSector].fillRam, 0xFF);
    // A sequence without FillRAM keeps -1, so 0xFF is told apart from no fill at all.
    EXPECT_EQ(list.sequences[kSeqEraseChip].fillRam, -1);
    EXPECT_EQ(list.sequences[kSeqGetID].fillByte, 0xFF);
    EXPECT_EQ(list.sequences[kSeqMBWBytePrefix].fillByte, 0x00);
}

// The foreign-namespace PartName does not overwrite the right one. The Sector directly under the
// root is dropped, and so is the one nested in Extra; only a Sector that is a direct child of a
// SectorList counts.
TEST(FlashDescriptorTest, ForeignAndMisplacedElementsAreIgnored) {
    const auto descriptor = Parse(
        "<PartName xmlns='urn:other'>Wrong</PartName><PartName>Right</PartName>"
        "<Sector><Size>5</Size></Sector>"
        "<SectorList><Extra><Sector><Size>7</Size></Sector></Extra><Sector><Size>9</Size></Sector></SectorList>");
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->name, "Right");
    ASSERT_EQ(descriptor->sectorLists.size(), 1u);
    ASSERT_EQ(descriptor->sectorLists[0].sectors.size(), 1u);
    EXPECT_EQ(descriptor->sectorLists[0].sectors[0].size, 9u);
}

class DescriptorFileTest : public ::testing::Test {
protected:
    // The main log's lines without their time stamps, after it has closed.
    std::vector<std::string> CloseLog() {
        // Shutting the logger down writes out what is still queued, so every line of the test is
        // in the file before it is read.
        m_log->Shutdown();
        m_log.reset();
        return m_appData.logLines();
    }

    static size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    qvtest::TempAppData m_appData;
    // Declared after m_appData, so the logger is constructed after the temporary app data and
    // destroyed before it.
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
    EXPECT_EQ(ParseDescriptorFile(FileManager::makeLocation(path), descriptor), 123);
    EXPECT_EQ(descriptor, nullptr);
    const auto lines = CloseLog();
    EXPECT_EQ(CountContaining(lines, "XML Parser error in file " + path), 1u);
    EXPECT_EQ(CountContaining(lines, "at line 4"), 1u);
}

TEST_F(DescriptorFileTest, SequenceOverEightStrobesIsRefusedWithALogLine) {
    std::string strobes;
    // Nine strobes, one more than the eight slots of a station sequence record.
    for (int index = 0; index < 9; ++index) {
        strobes += "<Strobe><Address>0</Address><Data>0</Data></Strobe>";
    }
    const std::string path = m_appData.write(
        "flash/long.xml", Wrap("<SequenceList><SeqEraseChip>" + strobes + "</SeqEraseChip></SequenceList>"));
    std::unique_ptr<FlashDescriptor> descriptor;
    EXPECT_EQ(ParseDescriptorFile(FileManager::makeLocation(path), descriptor), 123);
    EXPECT_EQ(descriptor, nullptr);
    EXPECT_EQ(CountContaining(CloseLog(), "SeqEraseChip has more than 8 strobes"), 1u);
}

// A descriptor is a few kilobytes: a file far longer (here a 2 MiB
// attribute, which would also cost the parser a scan per block) is refused.
TEST_F(DescriptorFileTest, AFileLongerThanAnyDescriptorIsRefused) {
    const std::string path = m_appData.write(
        "flash/long.xml", Wrap("<PartName note=\"" + std::string(2 * 1024 * 1024, 'x') + "\">x</PartName>"));
    std::unique_ptr<FlashDescriptor> descriptor;
    EXPECT_EQ(ParseDescriptorFile(FileManager::makeLocation(path), descriptor), 123);
    EXPECT_EQ(descriptor, nullptr);
    // 1048576 bytes is 1 MiB, half the attribute alone.
    EXPECT_EQ(CountContaining(CloseLog(), "the document is longer than 1048576 bytes"), 1u);
}

TEST_F(DescriptorFileTest, MissingFileGives122) {
    std::unique_ptr<FlashDescriptor> descriptor;
    // The file is never written, so the path names nothing.
    EXPECT_EQ(ParseDescriptorFile(FileManager::makeLocation(m_appData.common().Path() + "/none.xml"), descriptor), 122);
}

TEST_F(DescriptorFileTest, ListsTheXmlFilesOfFlashDir) {
    std::vector<FileLocation> files;
    m_appData.write("control/base.config.xml", "<configuration/>");
    // The config is read without a flash-dir, which gives 132 rather than an empty list.
    EXPECT_EQ(ListDescriptorFiles(files), 132) << "flash-dir is not set";
    // Shuts the config down so that the next look-up reads the rewritten file.
    config::shutdown();
    m_appData.write("control/base.config.xml",
                    "<configuration><nvPair><flash-dir>chips</flash-dir></nvPair></configuration>");
    m_appData.write("chips/one.xml", Wrap(""));
    m_appData.write("chips/two.xml", Wrap(""));
    m_appData.write("chips/notes.txt", "");
    // Two .xml files and a .txt file sit in the directory, and only the .xml ones are expected
    // back.
    ASSERT_EQ(ListDescriptorFiles(files), 110);
    std::vector<std::string> names;
    for (const FileLocation& file : files) {
        names.push_back(file.FileName());
    }
    // Sorted, so the check does not depend on the order in which the directory is listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"one.xml", "two.xml"}), names);
}

} // namespace
