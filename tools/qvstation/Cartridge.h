#pragma once

#include "EmulatedChip.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The cartridge in the station's slot: one chip per chip select, described by
// a small XML file:
//   <cartridge>
//     <chip cs="5" model="AM29F040" data="cs5.bin"/>
//   </cartridge>
// cs is 0, 1, 2 or 5; model names a ChipModel; data is the file that holds
// the chip's contents, relative to the cartridge file's folder.
namespace qvstation {

class Cartridge {
public:
    // Reads the description and opens every chip's data file. False with a
    // message naming the fault (file, line, attribute) on failure.
    bool Load(const std::string& path, std::string& error);

    // The chip on that chip select, or nullptr when the select is not fitted.
    EmulatedChip* ChipAt(uint16_t chipSelect) const;
    // Every chip loses power.
    void PowerCycle();
    // Every chip tells the observer about its programs and erases.
    void Attach(ChipObserver* observer);
    bool Empty() const { return m_chips.empty(); }

private:
    std::map<uint16_t, std::unique_ptr<EmulatedChip>> m_chips;
};

} // namespace qvstation
