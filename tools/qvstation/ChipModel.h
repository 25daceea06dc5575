#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The chips a cartridge may carry, with the figures their command sets and
// realistic timing need.
namespace qvstation {

enum class CommandSet {
    Amd,   // unlock cycles, autoselect, byte program, sector and chip erase
    Intel, // single-cycle commands, status register, block erase, write buffer
    Ram,   // battery RAM: plain reads and writes, no commands
};

struct ChipModel {
    std::string name;
    CommandSet commandSet;
    uint8_t manufacturerId;
    uint8_t deviceId;
    uint32_t size;
    uint32_t sectorSize;
    // AMD style: which address bits the unlock cycles decode, and the two
    // unlock addresses within them.
    uint32_t unlockMask;
    uint32_t unlockFirst;
    uint32_t unlockSecond;
    bool hasChipErase;
    // AMD unlock bypass (multi-byte programming without unlock cycles).
    bool hasUnlockBypass;
    // Intel write buffer size in bytes (0: none).
    uint32_t writeBufferSize;
    std::chrono::microseconds byteProgramTime;
    std::chrono::microseconds sectorEraseTime;
    std::chrono::microseconds chipEraseTime;
};

// The model of that name, or nullptr.
const ChipModel* FindChipModel(const std::string& name);
// Every model, for messages and tests.
const std::vector<ChipModel>& AllChipModels();

} // namespace qvstation
