#pragma once

#include "EmulatedStation.h"
#include "TempAppData.h"
#include "TemporaryFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cartridgetest {

// The shipped descriptors, by file name without ".xml".
std::vector<std::string> ShippedDescriptorNames();

// An application data folder whose settings point "flash-dir" at a folder of
// flash descriptors, plus the progress texts the cartridge code shows.
class CartridgeSettings {
public:
    // extraPairs: more <nvPair> lines for the settings file.
    explicit CartridgeSettings(const std::string& extraPairs = "");

    // Copies shipped descriptors into the descriptor folder (all when empty).
    void UseShippedDescriptors(const std::vector<std::string>& names = {});
    // Writes a descriptor file of its own into the descriptor folder.
    void WriteDescriptor(const std::string& name, const std::string& xml);
    // Whether the program saved a changed setting (its updates file exists).
    bool SettingsSaved() const;
    qvtest::TempAppData& AppData() { return m_appData; }

private:
    qvtest::TempAppData m_appData;
};

// The station emulator (see qvstation::EmulatedStation) with the chip data
// files as bytes; a failed start fails the test.
class EmulatedCartridge : public qvstation::EmulatedStation {
public:
    // The contents of a chip's data file, which the emulator keeps mapped:
    // what the chip holds at any moment. Writing it before Start fills the chip.
    std::vector<uint8_t> ReadChip(const std::string& dataFile) const;
    void WriteChip(const std::string& dataFile, const std::vector<uint8_t>& contents) const;
    // Starts the emulator (fast timing) with more arguments when given.
    bool Start(const std::vector<std::string>& extraArguments = {});
};

// A 0x8000-byte information block window that passes the validity test.
std::vector<uint8_t> ValidRibWindow();

// True when every byte is erased (0xFF).
bool AllErased(const std::vector<uint8_t>& bytes);

// Bytes that are never 0xFF, so that the write chunker keeps all of them.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed);

} // namespace cartridgetest
