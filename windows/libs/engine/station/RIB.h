#pragma once

#include "engine/core/EngineExport.h"

#include <cstddef>
#include <cstdint>

// The cartridge's information block (RIB): content on a cartridge carries it
// 256 bytes into the 0x8000-byte window at cartridge address 0x1410000 (chip
// select 5, offset 0x10000). Its fields are big-endian. Every function takes
// that whole window as read from the cartridge.
class QV_ENGINE_API RIB {
public:
    static constexpr uint32_t kWindowAddress = 0x1410000;
    static constexpr uint32_t kWindowSize = 0x8000;
    static constexpr uint32_t kOffsetInWindow = 256;
    // Window offsets of the fields.
    static constexpr uint32_t kLogDescriptorOffset = 344;
    static constexpr uint32_t kPackageIdOffset = 376;
    // The log descriptor address of a toy that keeps no assessment log.
    static constexpr uint32_t kNoLog = 0xFFFFFFFF;

    // True when the window holds a valid RIB: its version is known and both
    // marker texts stand where the version's rules put them. Blank (0xFF) and
    // zero-filled windows are not valid. A window shorter than 0x8000 bytes
    // never is.
    static bool isValid(const uint8_t* window, size_t size);

    // The PackageId of the content on the cartridge.
    static uint32_t packageId(const uint8_t* window);
    // The address of the assessment log descriptor, or kNoLog.
    static uint32_t logDescriptorAddress(const uint8_t* window);
};
