// The emulated chips obey their own command sets and nothing else.
#include "EmulatedChip.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace qvstation {
namespace {

using qvtest::TemporaryFolder;

// Looks up the model and backs the chip with name + ".bin" in the folder, sized to the model. An
// unknown name or a failed open adds a failure and returns nullptr, and an unknown name gives an
// empty error.
std::unique_ptr<EmulatedChip> MakeTestChip(const std::string& name, const TemporaryFolder& folder) {
    const ChipModel* model = FindChipModel(name);
    ChipMemory memory;
    std::string error;
    if (model == nullptr || !memory.Open(folder.File(name + ".bin"), model->size, error)) {
        ADD_FAILURE() << "cannot make " << name << ": " << error;
        return nullptr;
    }
    return MakeChip(*model, std::move(memory));
}

// ---- AMD-style parts, each with its own unlock addresses ----------------------

struct AmdCase {
    const char* model;
    // The addresses of the two unlock cycles, which differ by part: 0x555/0x2AA or 0x5555/0x2AAA.
    uint32_t unlock1;
    uint32_t unlock2;
};

class AmdChipTest : public ::testing::TestWithParam<AmdCase> {
protected:
    void SetUp() override { m_chip = MakeTestChip(GetParam().model, m_folder); }

    // An AMD-style command: 0xAA at unlock1, 0x55 at unlock2, then the command byte at unlock1.
    void Command(uint8_t command) {
        m_chip->BusWrite(GetParam().unlock1, 0xAA);
        m_chip->BusWrite(GetParam().unlock2, 0x55);
        m_chip->BusWrite(GetParam().unlock1, command);
    }
    // Command 0xA0 makes the next write a data write.
    void Program(uint32_t address, uint8_t data) {
        Command(0xA0);
        m_chip->BusWrite(address, data);
    }
    // Six cycles: 0x80, the unlock pair again, then the final byte. 0x30 at an address erases its
    // sector, and 0x10 at unlock1 erases the whole chip.
    void EraseCommand(uint32_t address, uint8_t data) {
        Command(0x80);
        m_chip->BusWrite(GetParam().unlock1, 0xAA);
        m_chip->BusWrite(GetParam().unlock2, 0x55);
        m_chip->BusWrite(address, data);
    }

    TemporaryFolder m_folder;
    std::unique_ptr<EmulatedChip> m_chip;
};

// The chip starts erased, so reads give 0xFF. Only the full unlock switches reads at 0 and 1 to
// the IDs, and 0xF0 returns to reading the array.
TEST_P(AmdChipTest, IdentifiesOnlyThroughAutoselect) {
    const ChipModel& model = m_chip->Model();
    EXPECT_EQ(0xFF, m_chip->BusRead(0));
    m_chip->BusWrite(GetParam().unlock1 + 1, 0xAA); // a near miss does nothing
    m_chip->BusWrite(GetParam().unlock2, 0x55);
    m_chip->BusWrite(GetParam().unlock1, 0x90);
    EXPECT_EQ(0xFF, m_chip->BusRead(0));
    Command(0x90);
    EXPECT_EQ(model.manufacturerId, m_chip->BusRead(0));
    EXPECT_EQ(model.deviceId, m_chip->BusRead(1));
    m_chip->BusWrite(0, 0xF0);
    EXPECT_EQ(0xFF, m_chip->BusRead(0));
}

// Programming can only clear bits: 0x3C then 0xC3 leaves 0x3C & 0xC3 = 0x00.
TEST_P(AmdChipTest, ProgramsOnlyFromOneToZeroAndOnlyAfterItsSequence) {
    m_chip->BusWrite(0x100, 0x00); // a plain write in read mode is ignored
    EXPECT_EQ(0xFF, m_chip->BusRead(0x100));
    Program(0x100, 0x3C);
    EXPECT_EQ(0x3C, m_chip->BusRead(0x100));
    Program(0x100, 0xC3);
    EXPECT_EQ(0x00, m_chip->BusRead(0x100));
}

TEST_P(AmdChipTest, SectorEraseClearsOneSectorAndChipEraseAll) {
    const uint32_t sector = m_chip->Model().sectorSize;
    // Programs the last byte of sector 0, the first and last bytes of sector 1, and the first byte
    // of sector 2. Erasing at sector + 5 must clear exactly sector 1.
    for (uint32_t address : {sector - 1, sector, 2 * sector - 1, 2 * sector}) {
        Program(address, 0x00);
    }
    EraseCommand(sector + 5, 0x30);
    EXPECT_EQ(0x00, m_chip->BusRead(sector - 1));
    EXPECT_EQ(0xFF, m_chip->BusRead(sector));
    EXPECT_EQ(0xFF, m_chip->BusRead(2 * sector - 1));
    EXPECT_EQ(0x00, m_chip->BusRead(2 * sector));
    EraseCommand(GetParam().unlock1, 0x10);
    EXPECT_EQ(0xFF, m_chip->BusRead(sector - 1));
    EXPECT_EQ(0xFF, m_chip->BusRead(2 * sector));
}

TEST_P(AmdChipTest, AddressesWrapAtTheChipSize) {
    // The address Size() + 7 wraps around to 7.
    Program(m_chip->Size() + 7, 0x12);
    EXPECT_EQ(0x12, m_chip->BusRead(7));
}

INSTANTIATE_TEST_SUITE_P(Models, AmdChipTest,
                         ::testing::Values(AmdCase{"AM29F040", 0x555, 0x2AA}, AmdCase{"AM29F016", 0x555, 0x2AA},
                                           AmdCase{"AM29F032B", 0x555, 0x2AA}, AmdCase{"SST39SF040", 0x5555, 0x2AAA}),
                         [](const auto& testCase) { return std::string(testCase.param.model); });

// 0x20 after the unlock pair enters bypass, where 0xA0 and the data program a byte in two cycles.
// The 0x90, 0x00 pair leaves bypass. A chip without bypass ignores all of these, so its bytes stay
// 0xFF.
TEST(AmdUnlockBypassTest, OnlyTheModelThatHasItProgramsInBypass) {
    TemporaryFolder folder;
    for (const char* name : {"AM29F032B", "AM29F040"}) {
        SCOPED_TRACE(name);
        auto chip = MakeTestChip(name, folder);
        chip->BusWrite(0x555, 0xAA);
        chip->BusWrite(0x2AA, 0x55);
        chip->BusWrite(0x555, 0x20);
        for (uint32_t address = 0; address < 4; ++address) {
            chip->BusWrite(0, 0xA0);
            chip->BusWrite(address, static_cast<uint8_t>(address));
        }
        chip->BusWrite(0, 0x90);
        chip->BusWrite(0, 0x00);
        const bool hasBypass = chip->Model().hasUnlockBypass;
        for (uint32_t address = 0; address < 4; ++address) {
            EXPECT_EQ(hasBypass ? address : 0xFFu, chip->BusRead(address));
        }
    }
}

// ---- Intel-style block flash -----------------------------------------------------

class IntelChipTest : public ::testing::Test {
protected:
    void SetUp() override { m_chip = MakeTestChip("28F320J3", m_folder); }
    // 0x70 switches the next read to the status register.
    uint8_t Status() {
        m_chip->BusWrite(0, 0x70);
        return m_chip->BusRead(0);
    }

    TemporaryFolder m_folder;
    std::unique_ptr<EmulatedChip> m_chip;
};

// 0x90 puts the IDs at 0 and 2, and 0xFF returns to array reads. Both 0x40 and 0x10 take the next
// write as data, so 0xA5 over 0x5A leaves 0x00. 0x20 then 0xD0 at 0x3FFFF erases the block that
// also holds 0x20001.
TEST_F(IntelChipTest, IdentifiesProgramsAndErasesBlocks) {
    m_chip->BusWrite(0, 0x90);
    EXPECT_EQ(0x89, m_chip->BusRead(0));
    EXPECT_EQ(0x16, m_chip->BusRead(2));
    m_chip->BusWrite(0, 0xFF);
    m_chip->BusWrite(0x20001, 0x40);
    m_chip->BusWrite(0x20001, 0x5A);
    EXPECT_EQ(0x80, m_chip->BusRead(0)) << "reads the status after programming";
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0x5A, m_chip->BusRead(0x20001));
    m_chip->BusWrite(0x20001, 0x10);
    m_chip->BusWrite(0x20001, 0xA5);
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0x00, m_chip->BusRead(0x20001));

    m_chip->BusWrite(0x3FFFF, 0x20);
    m_chip->BusWrite(0x3FFFF, 0xD0);
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0xFF, m_chip->BusRead(0x20001));
}

TEST_F(IntelChipTest, HasNoChipEraseAndFlagsABadConfirm) {
    // Programs byte 0 to 0x00, so that an erase could later be seen.
    m_chip->BusWrite(0, 0x40);
    m_chip->BusWrite(0, 0x00);
    for (auto [address, data] : std::vector<std::pair<uint32_t, uint8_t>>{
             {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x10}}) {
        m_chip->BusWrite(address, data);
    }
    // The last cycle (10) reads as this chip's program command, so the next
    // write is its data: 0xFF, which programs nothing.
    m_chip->BusWrite(0, 0xFF);
    // This second 0xFF is the read-array command, so byte 0 shows its 0x00.
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0x00, m_chip->BusRead(0));
    // 0x20 without its 0xD0 confirm makes status read 0xB0 instead of the ready 0x80. After 0x50
    // clears it, the byte is still 0x00 because nothing was erased.
    m_chip->BusWrite(0, 0x20);
    m_chip->BusWrite(0, 0xFF); // not the confirm
    EXPECT_EQ(0xB0, Status());
    m_chip->BusWrite(0, 0x50);
    EXPECT_EQ(0x80, Status());
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0x00, m_chip->BusRead(0));
}

// After 0xE8 the count is written as bytes minus one: 3 gives four bytes at 0x40 to 0x43, and 0xD0
// programs them.
TEST_F(IntelChipTest, WriteBufferProgramsOneWindow) {
    m_chip->BusWrite(0x40, 0xE8);
    EXPECT_EQ(0x80, m_chip->BusRead(0x40)) << "the buffer is free";
    m_chip->BusWrite(0x40, 3);
    for (uint32_t index = 0; index < 4; ++index) {
        m_chip->BusWrite(0x40 + index, static_cast<uint8_t>(0x10 + index));
    }
    m_chip->BusWrite(0x40, 0xD0);
    EXPECT_EQ(0x80, Status());
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0x13, m_chip->BusRead(0x43));

    // Data outside the 32-byte window of the first byte is refused whole.
    m_chip->BusWrite(0x5E, 0xE8);
    m_chip->BusWrite(0x5E, 1);
    m_chip->BusWrite(0x5E, 0x00);
    m_chip->BusWrite(0x60, 0x00);
    m_chip->BusWrite(0x5E, 0xD0);
    EXPECT_EQ(0x90, Status());
    m_chip->BusWrite(0, 0xFF);
    EXPECT_EQ(0xFF, m_chip->BusRead(0x5E));
}

// ---- battery RAM and the data files ----------------------------------------------

TEST(BatteryRamTest, StoresAnyValueAndKeepsItThroughPowerLoss) {
    // RAM can take 0x00 and then 0xA5, a raise of bits that flash refuses, and keeps the value
    // through PowerCycle.
    TemporaryFolder folder;
    auto ram = MakeTestChip("SRAM512K", folder);
    ram->BusWrite(10, 0x00);
    ram->BusWrite(10, 0xA5);
    ram->PowerCycle();
    EXPECT_EQ(0xA5, ram->BusRead(10));
}

TEST(ChipMemoryTest, KeepsDataAcrossRunsAndRefusesAFileTooLarge) {
    TemporaryFolder folder;
    // A two-byte file opened at 4096 bytes is padded with 0xFF. A Set inside the inner block is
    // read back by a later Open, and opening at 2048, below the file's size, is refused.
    const std::string path = folder.Write("chip.bin", std::string("\x01\x02", 2));
    std::string error;
    {
        ChipMemory memory;
        ASSERT_TRUE(memory.Open(path, 4096, error)) << error;
        EXPECT_EQ(0x02, memory.Get(1));
        EXPECT_EQ(0xFF, memory.Get(2)) << "extended erased";
        memory.Set(4095, 0x42);
    }
    ChipMemory again;
    ASSERT_TRUE(again.Open(path, 4096, error)) << error;
    EXPECT_EQ(0x42, again.Get(4095));
    ChipMemory smaller;
    EXPECT_FALSE(smaller.Open(path, 2048, error));
    EXPECT_NE(std::string::npos, error.find("more than the chip's"));
}

} // namespace
} // namespace qvstation
