/*
 * Test helpers for the cartridge code: a temporary application data folder with a settings file,
 * an errors file and a descriptor folder, the emulator with its chip files handled as bytes, and
 * byte patterns for chip contents. Descriptors are copied from the source tree's data/flash folder
 * into the temporary "flash" folder that the settings' flash-dir names.
 */
#include "CartridgeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace cartridgetest {

namespace fs = std::filesystem;

namespace {

const fs::path kDescriptorFolder = fs::path(QV_SOURCE_DIR) / "data/flash";

// extraPairs is placed after the fixed pairs and before the closing tag, so it must consist of
// whole <nvPair> elements.
std::string SettingsFile(const std::string& extraPairs) {
    return "<configuration>\n"
           "<nvPair><errors-file>control/errors.xml</errors-file></nvPair>\n"
           "<nvPair><flash-dir>flash</flash-dir></nvPair>\n"
           "<nvPair><progress-text-discovery1>Looking for the station</progress-text-discovery1></nvPair>\n"
           "<nvPair><progress-text-erase>Erasing</progress-text-erase></nvPair>\n"
           "<nvPair><progress-text-erase-done>Erased</progress-text-erase-done></nvPair>\n" +
           extraPairs + "</configuration>\n";
}

} // namespace

std::vector<std::string> ShippedDescriptorNames() {
    std::vector<std::string> names;
    // Only .xml files count, listed by stem and sorted so the order does not depend on the
    // directory listing.
    for (const auto& entry : fs::directory_iterator(kDescriptorFolder)) {
        if (entry.path().extension() == ".xml") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

CartridgeSettings::CartridgeSettings(const std::string& extraPairs) {
    m_appData.write("control/base.config.xml", SettingsFile(extraPairs));
    // The errors file defines a single error, 130.
    m_appData.write("control/errors.xml", "<errors><error><value>130</value><title>Oops</title></error></errors>");
    fs::create_directories(m_appData.dataDirectory().Path() + "/flash");
}

void CartridgeSettings::UseShippedDescriptors(const std::vector<std::string>& names) {
    // An empty list copies every shipped descriptor.
    for (const std::string& name : names.empty() ? ShippedDescriptorNames() : names) {
        m_appData.write("flash/" + name + ".xml",
                        qvtest::readWholeFile((kDescriptorFolder / (name + ".xml")).string()));
    }
}

void CartridgeSettings::WriteDescriptor(const std::string& name, const std::string& xml) {
    m_appData.write("flash/" + name + ".xml", xml);
}

bool CartridgeSettings::SettingsSaved() const {
    return fs::exists(fs::path(m_appData.dataDirectory().Path()) / "control/base.config.xml.updates.xml");
}

std::vector<uint8_t> EmulatedCartridge::ReadChip(const std::string& dataFile) const {
    const std::string bytes = qvtest::readWholeFile(File(dataFile));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void EmulatedCartridge::WriteChip(const std::string& dataFile, const std::vector<uint8_t>& contents) const {
    qvtest::writeWholeFile(File(dataFile), std::string(contents.begin(), contents.end()));
}

bool EmulatedCartridge::Start(const std::vector<std::string>& extraArguments) {
    std::string error;
    const bool started = EmulatedStation::Start(error, extraArguments);
    // EXPECT_TRUE rather than an assertion records the failure and lets the caller carry on and
    // decide from the returned flag.
    EXPECT_TRUE(started) << error;
    return started;
}

std::vector<uint8_t> ValidRibWindow() {
    std::vector<uint8_t> window(0x8000, 0xFF);
    const uint32_t rib = 256;
    window[rib + 2] = 0x00; // version 128
    // The two 16-bit offsets at rib+4 and rib+6 are stored high byte first, 362 as 0x01, 0x6A and
    // 419 as 0x01, 0xA3, and the strings below are copied to exactly those offsets.
    window[rib + 4] = 362 >> 8;
    window[rib + 5] = 362 & 0xFF;
    window[rib + 6] = 419 >> 8;
    window[rib + 7] = 419 & 0xFF;
    std::memcpy(&window[362], "Copyright (c)", 13);
    std::memcpy(&window[419], "Have you copied our ROM?", 24);
    return window;
}

bool AllErased(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0xFF; });
}

std::vector<uint8_t> Pattern(size_t length, uint32_t seed) {
    std::vector<uint8_t> bytes(length);
    // The seed is scrambled once and then stepped with a linear congruential update in wrapping
    // unsigned arithmetic, so the same seed always gives the same bytes; bits 16 and up of the
    // state, taken modulo 255, can only be 0 to 254.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>((state >> 16) % 255); // never 0xFF
    }
    return bytes;
}

} // namespace cartridgetest
