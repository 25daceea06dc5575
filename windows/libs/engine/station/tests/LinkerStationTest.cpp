// The linker against the real emulator: finding the station on USB and on
// serial lines, discovery on every sample cartridge, battery RAM left as it
// was, and the three ways of erasing.
#include "engine/core/LinkerType.h"
#include "engine/station/CLinker.h"

#include "CartridgeTestSupport.h"
#include "FilePermissions.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace cartridgetest {
namespace {

struct SampleCase {
    std::string sample;
    std::string partName;
    std::vector<uint16_t> chipSelects;
    uint32_t chipSize;
};

void PrintTo(const SampleCase& c, std::ostream* out) {
    *out << c.sample;
}

std::string CaseName(const ::testing::TestParamInfo<SampleCase>& testCase) {
    std::string name = testCase.param.sample;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class LinkerStationTest : public ::testing::Test {
protected:
    void TearDown() override {
        linker.reset();
        LinkerType::Set(LinkerType::kNotSelected);
    }

    // Connects, switches the cartridge on and prepares chip select 5.
    int32_t Open() {
        linker = std::make_unique<CLinker>(nullptr);
        int32_t status = linker->Connect(nullptr, nullptr);
        if (status == 110) {
            linker->SetCartridgePower(CLinker::CartridgePower::On);
            status = linker->InitChipSelect(5);
        }
        return status;
    }

    CartridgeSettings settings;
    EmulatedCartridge cartridge;
    std::unique_ptr<CLinker> linker;
};

class DiscoveryTest : public LinkerStationTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(DiscoveryTest, PicksTheDescriptorOfTheChipPresent) {
    settings.UseShippedDescriptors();
    cartridge.UseSample(GetParam().sample);
    ASSERT_TRUE(cartridge.Start());
    ASSERT_EQ(Open(), 110);
    ASSERT_NE(linker->Descriptor(), nullptr);
    EXPECT_EQ(GetParam().partName, linker->Descriptor()->name);
    EXPECT_EQ(GetParam().chipSelects, linker->ChipSelects());
    EXPECT_EQ(linker->CurrentChipSelect(), 5);
    EXPECT_EQ(GetParam().chipSize, linker->ChipSize());
    EXPECT_EQ(LinkerType::Get(), 4);
}

INSTANTIATE_TEST_SUITE_P(SampleCartridges, DiscoveryTest,
                         ::testing::Values(SampleCase{"am29f040", "AM29F040", {5}, 0x80000},
                                           SampleCase{"am29f016", "AM29F016", {5}, 0x200000},
                                           SampleCase{"sst39sf040", "SST39SF040", {5}, 0x80000},
                                           SampleCase{"28f320j3", "28F320J3", {5}, 0x400000},
                                           SampleCase{"am29f032b-x4", "AM29F032B x4", {5, 0, 1, 2}, 0x400000},
                                           SampleCase{"sram512k", "SRAM512K", {5}, 0x80000}),
                         CaseName);

TEST_F(LinkerStationTest, EmptyDescriptorFolderFindsNothing) {
    cartridge.UseSample("am29f040");
    ASSERT_TRUE(cartridge.Start());
    EXPECT_EQ(Open(), 221);
    EXPECT_EQ(linker->Descriptor(), nullptr);
}

// A descriptor file that does not parse may be the one of the chip present:
// unless another descriptor identifies the chip, discovery reports the
// damaged file rather than settle for one that takes any chip (which would
// drive a flash chip as memory).
struct DamagedCase {
    std::string sample;
    std::string damaged; // written over a shipped descriptor or beside them
    int32_t expected;
    std::string partName; // chosen, when 110
};

void PrintTo(const DamagedCase& c, std::ostream* out) {
    *out << c.sample << " with " << c.damaged << ".xml damaged";
}

class DamagedDescriptorTest : public LinkerStationTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedDescriptorTest, IsReportedUnlessTheChipIdentifiesItself) {
    settings.UseShippedDescriptors();
    settings.WriteDescriptor(GetParam().damaged, "<FlashDescriptor><PartName>cut short");
    cartridge.UseSample(GetParam().sample);
    ASSERT_TRUE(cartridge.Start());
    EXPECT_EQ(Open(), GetParam().expected);
    if (GetParam().expected == 110) {
        EXPECT_EQ(linker->Descriptor()->name, GetParam().partName);
    }
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DamagedDescriptorTest,
                         ::testing::Values(DamagedCase{"am29f040", "am29f040", 123, ""},
                                           DamagedCase{"am29f040", "notes", 110, "AM29F040"},
                                           DamagedCase{"sram512k", "notes", 123, ""}));

// Identifying a chip writes command sequences to it. A flash chip takes them
// as commands, a battery RAM stores them: connecting must leave either as it
// was, also when the RAM's first bytes happen to read like a flash chip's
// identification (flash commands would then write into it).
struct ContentsCase {
    const char* name;
    std::string sample;
    std::vector<std::string> descriptors; // all shipped ones when empty
    std::vector<uint8_t> firstBytes;
    std::string partName;
};

void PrintTo(const ContentsCase& c, std::ostream* out) {
    *out << c.name;
}

class ConnectingTest : public LinkerStationTest, public ::testing::WithParamInterface<ContentsCase> {};

TEST_P(ConnectingTest, LeavesTheChipAsItWas) {
    const ContentsCase& c = GetParam();
    settings.UseShippedDescriptors(c.descriptors);
    cartridge.UseSample(c.sample);
    const std::string chipFile = c.sample + "-cs5.bin";
    std::vector<uint8_t> contents = Pattern(0x80000, 7);
    std::copy(c.firstBytes.begin(), c.firstBytes.end(), contents.begin());
    cartridge.WriteChip(chipFile, contents);
    ASSERT_TRUE(cartridge.Start());
    ASSERT_EQ(Open(), 110);
    EXPECT_EQ(c.partName, linker->Descriptor()->name);
    EXPECT_TRUE(cartridge.ReadChip(chipFile) == contents) << "the chip changed";
    linker->Close(CLinker::KeepCartridge::No);
    EXPECT_TRUE(cartridge.ReadChip(chipFile) == contents);
}

INSTANTIATE_TEST_SUITE_P(Chips, ConnectingTest,
                         ::testing::Values(ContentsCase{"BatteryRam", "sram512k", {}, {}, "SRAM512K"},
                                           ContentsCase{"BatteryRamThatLooksLikeAFlashChip",
                                                        "sram512k",
                                                        {"am29f040", "sram512k"},
                                                        {0x01, 0xA4},
                                                        "SRAM512K"},
                                           ContentsCase{"FlashChip", "am29f040", {}, {}, "AM29F040"}),
                         [](const ::testing::TestParamInfo<ContentsCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

struct EraseCase {
    std::string sample;
    std::vector<std::string> chipFiles;
};

void PrintTo(const EraseCase& c, std::ostream* out) {
    *out << c.sample;
}

class EraseAllTest : public LinkerStationTest, public ::testing::WithParamInterface<EraseCase> {};

// By chip (every chip of the 16 MiB cartridge), block by block (the block
// flash has no chip erase), by filling (RAM).
TEST_P(EraseAllTest, LeavesEveryChipErased) {
    settings.UseShippedDescriptors();
    cartridge.UseSample(GetParam().sample);
    for (const std::string& file : GetParam().chipFiles) {
        std::vector<uint8_t> contents(0x80000, 0xFF);
        std::fill(contents.begin(), contents.begin() + 0x1000, 0x00);
        contents[0x7FFFF] = 0x00;
        cartridge.WriteChip(file, contents); // the rest of a larger chip is made erased
    }
    ASSERT_TRUE(cartridge.Start());
    ASSERT_EQ(Open(), 110);
    uint32_t lastDone = 0;
    uint32_t lastTotal = 0;
    EXPECT_EQ(linker->EraseAll([&](uint32_t done, uint32_t total) {
        EXPECT_EQ(lastDone + 1, done);
        lastDone = done;
        lastTotal = total;
    }),
              110);
    EXPECT_EQ(lastTotal, lastDone);
    for (const std::string& file : GetParam().chipFiles) {
        EXPECT_TRUE(AllErased(cartridge.ReadChip(file))) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EraseAllTest,
                         ::testing::Values(EraseCase{"am29f032b-x4",
                                                     {"am29f032b-x4-cs5.bin", "am29f032b-x4-cs0.bin",
                                                      "am29f032b-x4-cs1.bin", "am29f032b-x4-cs2.bin"}},
                                           EraseCase{"28f320j3", {"28f320j3-cs5.bin"}},
                                           EraseCase{"sram512k", {"sram512k-cs5.bin"}}),
                         [](const ::testing::TestParamInfo<EraseCase>& testCase) {
                             std::string name = testCase.param.sample;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(LinkerStationTest, WritesAndReadsBackAcrossBlockBoundaries) {
    settings.UseShippedDescriptors();
    cartridge.UseSample("sst39sf040");
    ASSERT_TRUE(cartridge.Start());
    ASSERT_EQ(Open(), 110);
    const std::vector<uint8_t> data = Pattern(0x3000, 3);
    for (uint32_t offset = 0; offset < data.size(); offset += 0x1000) {
        ASSERT_EQ(linker->Write(0x0F80 + offset, {data.data() + offset, 0x1000}), 110);
    }
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(linker->Read(0x0F80, back), 110);
    EXPECT_TRUE(back == data);
}

// ---- serial stations --------------------------------------------------------------

struct SerialCase {
    const char* name;
    const char* generation;
    const char* baud;
    int linkerType;
    const char* baudKey;
};

void PrintTo(const SerialCase& c, std::ostream* out) {
    *out << c.name;
}

class SerialSearchTest : public LinkerStationTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialSearchTest, FindsTheStationAndRemembersWhere) {
    const SerialCase& c = GetParam();
    const std::string line = cartridge.Folder().File("serial");
    setenv("QV_SERIAL_PORTS", line.c_str(), 1);
    setenv("QV_USB_STATION", cartridge.Folder().File("no-usb.sock").c_str(), 1);
    cartridge.UseSample("am29f040");
    ASSERT_TRUE(
        cartridge.Start({"--link", "serial", "--serial", line, "--generation", c.generation, "--baud", c.baud}));
    linker = std::make_unique<CLinker>(nullptr);
    EXPECT_EQ(linker->Connect(nullptr, nullptr), 110);
    unsetenv("QV_SERIAL_PORTS");
    EXPECT_EQ(c.linkerType, LinkerType::Get());
    linker.reset();
    // What was stored reached the settings file.
    config::shutdown();
    long type = 0;
    long port = 0;
    long baud = 0;
    EXPECT_EQ(config::main().getValue("Linker", type), 110);
    EXPECT_EQ(c.linkerType, type);
    EXPECT_EQ(config::main().getValue("CommPort", port), 110);
    EXPECT_EQ(port, 1);
    EXPECT_EQ(config::main().getValue(c.baudKey, baud), 110);
    EXPECT_EQ(std::atol(c.baud), baud);
}

// A serial port that may be the station but that the user may not open ends
// the search with its own status, so the user hears what to do; a port that
// opens and does not answer is simply no station.
TEST_F(LinkerStationTest, APortTheUserMayNotOpenIsNotTakenForNoStation) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const std::string port = ttyname(slave);
    setenv("QV_SERIAL_PORTS", port.c_str(), 1);
    setenv("QV_USB_STATION", cartridge.Folder().File("no-usb.sock").c_str(), 1);
    struct Case {
        mode_t mode;
        int32_t status;
    } cases[] = {{0600, Status::NoStation}, {0, Status::SerialPortNotPermitted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(chmod(port.c_str(), c.mode), 0);
        qvtest::FilePermissionsEnforced permissions;
        linker = std::make_unique<CLinker>(nullptr);
        EXPECT_EQ(linker->Connect(nullptr, nullptr), c.status);
    }
    unsetenv("QV_SERIAL_PORTS");
    close(slave);
    close(master);
}

INSTANTIATE_TEST_SUITE_P(Generations, SerialSearchTest,
                         ::testing::Values(SerialCase{"SecondGeneration", "2", "115200", 3, "CommBaud2002"},
                                           SerialCase{"FirstGeneration", "1", "57600", 1, "CommBaud2001"}),
                         [](const ::testing::TestParamInfo<SerialCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

} // namespace
} // namespace cartridgetest
