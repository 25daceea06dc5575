/*
 * Test helpers that put a sample cartridge into the station emulator and read or write its chips
 * through the data files beside it. Also defines the chip layouts of two sample cartridges and
 * builds an information block window that passes the validity test. CartridgeOperationTest copies
 * the shipped flash descriptors into the temporary app data when it is constructed, and a test
 * then loads a sample through startStation.
 */
#include "CartridgeOperationFixture.h"

#include "engine/station/RIB.h"

#include <filesystem>
#include <fstream>

namespace qvtest {

namespace fs = std::filesystem;

// A chip of 0x80000 bytes (512 KiB) whose window starts at 0x1400000.
const CartridgeStation::Chip kSmallChip{"am29f040-cs5.bin", 0x1400000, 0x80000};
// Each chip holds 0x400000 bytes (4 MiB), and its base is its chip-select number times 0x400000:
// cs5 starts at 5 × 0x400000 = 0x1400000, so cs3 and cs4 leave a gap.
const std::vector<CartridgeStation::Chip> kLargeChips{
    {"am29f032b-x4-cs0.bin", 0x0000000, 0x400000},
    {"am29f032b-x4-cs1.bin", 0x0400000, 0x400000},
    {"am29f032b-x4-cs2.bin", 0x0800000, 0x400000},
    {"am29f032b-x4-cs5.bin", 0x1400000, 0x400000},
};

bool CartridgeStation::start(const std::string& sample, std::string& error) {
    // The sample must be in place before the emulator starts.
    UseSample(sample);
    return Start(error);
}

std::string CartridgeStation::chip(const Chip& chip) const {
    std::string contents = readWholeFile(File(chip.dataFile));
    // A chip nobody wrote yet has no file: it is erased.
    return contents.empty() ? std::string(chip.size, '\xFF') : contents;
}

void CartridgeStation::setChip(const Chip& chip, const std::string& contents) const {
    setChipBytes(chip, 0, contents);
}

void CartridgeStation::setChipBytes(const Chip& chip, uint32_t offset, const std::string& bytes) const {
    const std::string path = File(chip.dataFile);
    // An fstream opened for in|out does not create a file, so a missing chip file is first made
    // fully erased; bytes the write does not reach stay 0xFF.
    if (!fs::exists(path))
        writeWholeFile(path, std::string(chip.size, '\xFF'));
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    // The offset counts from the chip's start, not from its cartridge address.
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CartridgeContent CartridgeStation::content(const std::vector<Chip>& chips) const {
    CartridgeContent content;
    // Each chip's bytes go in at its own base address.
    for (const Chip& each : chips)
        content.put(each.base, chip(each));
    return content;
}

CartridgeOperationTest::CartridgeOperationTest() {
    const fs::path shipped = fs::path(QV_SOURCE_DIR) / "data/flash";
    // Every file in the shipped data/flash folder lands under flash/ in the temporary app data.
    for (const auto& entry : fs::directory_iterator(shipped))
        appData.write("flash/" + entry.path().filename().string(), readWholeFile(entry.path().string()));
}

void CartridgeOperationTest::startStation(const std::string& sample) {
    std::string error;
    // A failed ASSERT here returns only from this helper; the calling test carries on.
    ASSERT_TRUE(station.start(sample, error)) << error;
}

std::string validInformationBlock(uint32_t packageId) {
    const char copyright[] = "Copyright (c)";
    const char copied[] = "Have you copied our ROM?";
    std::string window(RIB::kWindowSize, '\0');
    // Writes the value big-endian; for example, 362 gives bytes 0x01 and 0x6A.
    auto put16 = [&](size_t at, uint32_t value) {
        window[at] = static_cast<char>(value >> 8);
        window[at + 1] = static_cast<char>(value);
    };
    // Version 128 (top bit of RIB byte 2 clear), markers at their defaults.
    put16(RIB::kOffsetInWindow + 4, 362);
    put16(RIB::kOffsetInWindow + 6, 419);
    // The replaced count equals the text length, with the terminator dropped by sizeof - 1, so the
    // window keeps RIB::kWindowSize bytes.
    window.replace(362, sizeof copyright - 1, copyright);
    window.replace(419, sizeof copied - 1, copied);
    for (int i = 0; i < 4; ++i)
        window[RIB::kPackageIdOffset + i] = static_cast<char>(packageId >> (24 - 8 * i));
    return window;
}

} // namespace qvtest
