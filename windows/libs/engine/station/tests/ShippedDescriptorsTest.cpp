// The flash descriptors shipped in data/flash: each is consistent, and its
// sequences identify, program and erase the chips of its sample cartridge on
// the real emulator.
#include "engine/station/FlashDescriptorParser.h"

#include "CartridgeTestSupport.h"
#include "EmulatedStation.h"
#include "WholeFile.h"

#include "podlink/CPodLinkB.h"
#include "podlink/LinkerTypes.h"
#include "utils/files/FileManager.h"

#include <gtest/gtest.h>

#include <expat.h>

#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Both folders are resolved under QV_SOURCE_DIR, so the tests check the descriptor and cartridge
// files of the source tree.
const fs::path kDescriptorFolder = fs::path(QV_SOURCE_DIR) / "data/flash";
const fs::path kCartridgeFolder = fs::path(QV_SOURCE_DIR) / "tools/qvstation/cartridges";

// Chip sizes of the emulator's models.
const std::map<std::string, uint32_t> kModelSizes = {
    {"AM29F040", 0x80000},   {"AM29F016", 0x200000}, {"AM29F032B", 0x400000},
    {"SST39SF040", 0x80000}, {"28F320J3", 0x400000}, {"SRAM512K", 0x80000},
};

// A parse failure is recorded as a non-fatal failure naming the path, and the returned pointer may
// then be null; callers assert on it before use.
std::unique_ptr<FlashDescriptor> Load(const std::string& name) {
    std::unique_ptr<FlashDescriptor> descriptor;
    const std::string path = (kDescriptorFolder / (name + ".xml")).string();
    EXPECT_EQ(ParseDescriptorFile(FileManager::makeLocation(path), descriptor), 110) << path;
    return descriptor;
}

// The chip models of a sample cartridge by chip select.
std::map<uint16_t, std::string> CartridgeChips(const std::string& name) {
    // Collects the cs and model attributes of each chip element into a map keyed by chip select; a
    // repeated cs keeps the last model.
    const std::string text = qvtest::readWholeFile(kCartridgeFolder / (name + ".xml"));
    std::map<uint16_t, std::string> chips;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &chips);
    // The lambda captures nothing, so it converts to expat's function-pointer handler; the map
    // reaches it through the parser's user data.
    XML_SetStartElementHandler(parser, [](void* data, const char* element, const char** attributes) {
        if (std::string(element) != "chip") {
            return;
        }
        std::map<std::string, std::string> values;
        // Expat passes attributes as alternating name and value pointers ending in a null.
        for (int index = 0; attributes[index] != nullptr; index += 2) {
            values[attributes[index]] = attributes[index + 1];
        }
        const std::string chipSelect = values["cs"];
        const std::string model = values["model"];
        (*static_cast<std::map<uint16_t, std::string>*>(data))[static_cast<uint16_t>(std::stoi(chipSelect))] = model;
    });
    // XML_TRUE marks this as the final chunk, so the whole file is parsed in one call.
    EXPECT_EQ(XML_STATUS_OK, XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE));
    XML_ParserFree(parser);
    return chips;
}

// The chip selects a descriptor describes: its own, or the primary one (5)
// for a list that stands for every chip select.
uint16_t ListChipSelect(const FlashSectorList& list) {
    // 0xFFFF marks a list that stands for every chip select; it is checked against the chip at 5.
    return list.chipSelect == 0xFFFF ? 5 : list.chipSelect;
}

class ShippedDescriptorTest : public ::testing::TestWithParam<std::string> {};

// For AM29F040, for example, the sectors must start at 0, lie back to back and add up to 0x80000,
// the size kModelSizes gives that model.
TEST_P(ShippedDescriptorTest, IsConsistentWithItsCartridge) {
    const auto descriptor = Load(GetParam());
    ASSERT_NE(descriptor, nullptr);
    const auto chips = CartridgeChips(GetParam());
    ASSERT_FALSE(descriptor->sectorLists.empty());
    for (const FlashSectorList& list : descriptor->sectorLists) {
        SCOPED_TRACE("chip select " + std::to_string(ListChipSelect(list)));
        uint32_t next = 0;
        for (const FlashSector& sector : list.sectors) {
            EXPECT_EQ(next, sector.start) << "sectors lie back to back from 0";
            next = sector.start + sector.size;
        }
        // The count is asserted first so that chips.at on the next line cannot throw.
        ASSERT_EQ(chips.count(ListChipSelect(list)), 1u) << "the sample cartridge has that chip";
        EXPECT_EQ(kModelSizes.at(chips.at(ListChipSelect(list))), next) << "sectors add up to the chip";
        EXPECT_EQ(next, descriptor->ChipSelectSize(list));
    }
    // Each descriptor must qualify for both station generations and carry a sequence list for
    // each.
    for (FlashTarget generation : {kTargetQV2001Only, kTargetQV2002Only}) {
        const FlashQualification* qualification = descriptor->FindQualification(generation);
        ASSERT_NE(qualification, nullptr);
        EXPECT_GE(qualification->releaseLevel, kReleaseCandidate);
        const FlashSequenceList* sequences = descriptor->FindSequenceList(generation);
        ASSERT_NE(sequences, nullptr);
        for (const FlashSequence& sequence : sequences->sequences) {
            EXPECT_LE(sequence.strobes.size(), 8u);
        }
        // A descriptor must either verify each programmed byte or provide a multi-byte write entry
        // sequence.
        EXPECT_TRUE(sequences->sequences[kSeqProgramByte].verifyFlag != 0 ||
                    sequences->sequences[kSeqMBWEntry].HasStrobes());
    }
}

// The identity key is anyId followed by each id slot's presence and data, with data zeroed when
// the slot is absent. A descriptor with anyId set gets the key {anyId} alone, so two such
// descriptors collide.
TEST(ShippedDescriptorsTest, NoTwoShareAnIdentification) {
    std::set<std::vector<uint32_t>> seen;
    const auto names = cartridgetest::ShippedDescriptorNames();
    // Exactly six descriptors are expected, one per model in kModelSizes.
    ASSERT_EQ(names.size(), 6u);
    for (const std::string& name : names) {
        const auto descriptor = Load(name);
        ASSERT_NE(descriptor, nullptr);
        std::vector<uint32_t> identity = {descriptor->anyId};
        for (int index = 0; index < kFlashIdCount && !descriptor->anyId; ++index) {
            identity.push_back(descriptor->idPresent[index]);
            identity.push_back(descriptor->idPresent[index] ? descriptor->ids[index].data : 0);
        }
        EXPECT_TRUE(seen.insert(identity).second) << name << " has the identification of another descriptor";
    }
}

// The descriptor's sequences on the emulator, loaded the way the engine's
// linker loads them: working set cleared, read array first, then the rest.
class DescriptorOnStationTest : public ::testing::TestWithParam<std::string> {
protected:
    // Loads the descriptor, takes its QV2002 sequences, starts the emulator on a copy of the
    // sample cartridge, then opens the USB link and powers the cartridge; any failed assert here
    // stops the test before its body runs.
    void SetUp() override {
        m_descriptor = Load(GetParam());
        ASSERT_NE(m_descriptor, nullptr);
        m_sequences = m_descriptor->FindSequenceList(kTargetQV2002Only);
        ASSERT_NE(m_sequences, nullptr);
        // A copy of the sample cartridge, so its chip data lands in the folder.
        m_station.UseSample(GetParam());
        std::string error;
        ASSERT_TRUE(m_station.Start(error)) << error;
        ASSERT_EQ(m_link.APIOpen(), 110);
        ASSERT_EQ(m_link.LinkSetCartPower(1), 110);
    }

    void Send(uint8_t slot, FlashSequenceIndex index, uint16_t chipSelect) {
        const CMD_ADDR_SEQUENCE_INFO record = m_sequences->sequences[index].ToSequenceInfo();
        ASSERT_EQ(m_link.LinkSendCommandSeq(slot, &record, chipSelect), 110);
    }

    // The working set is cleared, read array is sent first, then each optional sequence only if it
    // has strobes, except program byte, which is always sent; LinkReset comes last.
    void SelectChipSelect(uint16_t chipSelect) {
        ASSERT_EQ(m_link.LinkClearSequences(), 110);
        Send(podlink::kSlotReadArray, kSeqReadArray, chipSelect);
        const std::pair<uint8_t, FlashSequenceIndex> optional[] = {
            {podlink::kSlotEraseSector, kSeqEraseSector},
            {podlink::kSlotEraseChip, kSeqEraseChip},
            {podlink::kSlotProgramByte, kSeqProgramByte},
            {podlink::kSlotWriteCompleteStatus, kSeqWriteCompleteStatus},
            {podlink::kSlotEraseCompleteStatus, kSeqEraseCompleteStatus},
            {podlink::kSlotMultiByteExit, kSeqMBWExit},
            {podlink::kSlotMultiByteEntry, kSeqMBWEntry},
            {podlink::kSlotMultiByteBytePrefix, kSeqMBWBytePrefix},
            {podlink::kSlotMultiByteSize, kSeqMBWSize},
            {podlink::kSlotMultiByteFlags, kSeqMBWFlags}};
        for (const auto& [slot, index] : optional) {
            if (index == kSeqProgramByte || m_sequences->sequences[index].HasStrobes()) {
                Send(slot, index, chipSelect);
            }
        }
        ASSERT_EQ(m_link.LinkReset(), 110);
    }

    // The test compares mode 0 results with 0xFF for an erased range and mode 2 results with
    // LinkCalcChecksum of the written bytes.
    uint16_t RangeCheck(uint32_t address, uint32_t length, uint8_t mode) {
        uint16_t result = 0;
        EXPECT_EQ(m_link.LinkRangeCheck(address, length, mode, &result), 110);
        return result;
    }

    // Erases a sector as the engine does: by its sequence, or by filling a
    // RAM with the FillRAM value.
    void EraseSector(const FlashSector& sector) {
        const FlashSequence& erase = m_sequences->sequences[kSeqEraseSector];
        // A negative fillRam means the chip is erased by its erase-sector sequence.
        if (erase.fillRam < 0) {
            ASSERT_EQ(m_link.LinkEraseSector(sector.start), 110);
            return;
        }
        // Writes in 4096-byte chunks and shortens the last one: a 0x1800-byte sector takes 4096
        // bytes, then 2048.
        const std::vector<uint8_t> fill(4096, static_cast<uint8_t>(erase.fillRam));
        for (uint32_t offset = 0; offset < sector.size; offset += 4096) {
            ASSERT_EQ(
                m_link.LinkWrite(sector.start + offset, std::min<uint32_t>(4096, sector.size - offset), fill.data()),
                110);
        }
    }

    qvstation::EmulatedStation m_station;
    // The link talks to the emulator over USB.
    CPodLinkB m_link{nullptr, CPodLinkB::kUsb};
    std::unique_ptr<FlashDescriptor> m_descriptor;
    const FlashSequenceList* m_sequences = nullptr;
};

TEST_P(DescriptorOnStationTest, IdentifiesProgramsAndErasesEveryChip) {
    for (const FlashSectorList& list : m_descriptor->sectorLists) {
        const uint16_t chipSelect = ListChipSelect(list);
        SCOPED_TRACE("chip select " + std::to_string(chipSelect));
        if (!m_descriptor->anyId) {
            Send(podlink::kSlotGetId, kSeqGetID, chipSelect);
            uint8_t manufacturer = 0, part = 0;
            ASSERT_EQ(m_link.LinkExecGetID(m_descriptor->ids[kGetMfg].address, m_descriptor->ids[kGetPart].address,
                                           &manufacturer, &part),
                      110);
            EXPECT_EQ(m_descriptor->ids[kGetMfg].data, manufacturer);
            EXPECT_EQ(m_descriptor->ids[kGetPart].data, part);
        }
        SelectChipSelect(chipSelect);
        // Sector 1 is erased while sector 0 serves as the untouched neighbour, so at least two
        // sectors are needed.
        ASSERT_GE(list.sectors.size(), 2u);
        const FlashSector sector = list.sectors[1];
        std::vector<uint8_t> block(4096), back(4096);
        for (size_t index = 0; index < block.size(); ++index) {
            // Mixing in the chip select makes each chip's data differ: index 1 at chip select 5
            // gives 256, stored as 0x00.
            block[index] = static_cast<uint8_t>(251 * index + chipSelect);
        }
        ASSERT_EQ(m_link.LinkWrite(sector.start + 4096, 4096, block.data()), 110);
        ASSERT_EQ(m_link.LinkRead(sector.start + 4096, 4096, back.data()), 110);
        EXPECT_EQ(block, back);
        EXPECT_EQ(m_link.LinkCalcChecksum(block.data(), 4096, 0), RangeCheck(sector.start + 4096, 4096, 2));
        // block[0] equals the chip select (5 at chip select 5), never 0xFF, so sector 0 cannot
        // read as erased afterwards.
        ASSERT_EQ(m_link.LinkWrite(list.sectors[0].start, 1, block.data()), 110);
        EraseSector(sector);
        EXPECT_EQ(RangeCheck(sector.start, sector.size, 0), 0xFF) << "the sector is erased";
        EXPECT_NE(RangeCheck(list.sectors[0].start, 1, 0), 0xFF) << "its neighbour is not";
        // Chip erase is tried only when the descriptor defines it, and it must leave the whole
        // chip select erased.
        if (m_sequences->sequences[kSeqEraseChip].HasStrobes()) {
            ASSERT_EQ(m_link.LinkEraseChip(), 110);
            EXPECT_EQ(RangeCheck(0, m_descriptor->ChipSelectSize(list), 0), 0xFF);
        }
    }
}

// Test names may hold only letters, digits and underscores, so am29f032b-x4 becomes am29f032b_x4.
std::string CaseName(const ::testing::TestParamInfo<std::string>& testCase) {
    std::string name = testCase.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Both suites run over the same list of shipped descriptor names.
INSTANTIATE_TEST_SUITE_P(DataFlash, ShippedDescriptorTest, ::testing::ValuesIn(cartridgetest::ShippedDescriptorNames()),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(DataFlash, DescriptorOnStationTest,
                         ::testing::ValuesIn(cartridgetest::ShippedDescriptorNames()), CaseName);

} // namespace
