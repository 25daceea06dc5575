#pragma once

#include "CartridgeContent.h"
#include "EmulatedStation.h"
#include "EngineOperationFixture.h"

#include <string>
#include <vector>

namespace qvtest {

// The station emulator (see qvstation::EmulatedStation) with a copy of a
// sample cartridge in its slot, and its chips' contents as strings.
class CartridgeStation : public qvstation::EmulatedStation {
public:
    struct Chip {
        std::string dataFile; // beside the cartridge file
        uint32_t base;        // where its window starts
        uint32_t size;
    };

    // Copies the sample (a file name in tools/qvstation/cartridges without
    // ".xml") and starts the emulator with fast timing.
    bool start(const std::string& sample, std::string& error);
    // The chip's contents; the emulator keeps its data file mapped, so this
    // is what the chip holds, and writing it changes the chip.
    std::string chip(const Chip& chip) const;
    void setChip(const Chip& chip, const std::string& contents) const;
    void setChipBytes(const Chip& chip, uint32_t offset, const std::string& bytes) const;
    // Everything the chips hold, at their cartridge addresses.
    CartridgeContent content(const std::vector<Chip>& chips) const;
};

// An engine, the shipped settings and flash descriptors, and the emulator.
class CartridgeOperationTest : public EngineOperationTest {
protected:
    CartridgeOperationTest();
    void startStation(const std::string& sample);

    CartridgeStation station;
};

// The one chip of the 512 KiB AMD-style sample cartridge ("am29f040").
extern const CartridgeStation::Chip kSmallChip;
// The four chips of the 16 MiB sample ("am29f032b-x4"), in window order.
extern const std::vector<CartridgeStation::Chip> kLargeChips;

// A 0x8000-byte information block window that passes the validity test,
// carrying the PackageId.
std::string validInformationBlock(uint32_t packageId);

} // namespace qvtest
