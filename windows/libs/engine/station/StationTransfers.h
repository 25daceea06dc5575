#pragma once

#include "podlink/LinkerTypes.h"

#include <cstdint>
#include <span>

class StationChipSetUp;
class StationDevice;

// The linker's reads, writes and range checks on the active chip select. A
// transfer must lie inside the active chip (the station would otherwise wrap
// the address around and overwrite the chip's beginning): one that does not
// fails with 133 before anything reaches the station. Reads and writes are
// cut at the station's 4096-byte blocks.
//
// Used on the thread that owns the linker.
class StationTransfers {
public:
    StationTransfers(StationDevice& device, const StationChipSetUp& setUp);

    // Pieces of 4096 bytes from the address, each split where it crosses a
    // block boundary.
    int32_t Read(uint32_t address, std::span<uint8_t> buffer);
    // Split where it crosses a block boundary; callers write at most 4096
    // bytes at a time.
    int32_t Write(uint32_t address, std::span<const uint8_t> data);
    // The station's check of the range; result carries the CRC's seed in.
    int32_t RangeCheck(uint32_t address, uint32_t length, podlink::RangeCheckMode mode, uint16_t& result);
    // 110 when [address, address + length) lies inside the active chip,
    // else 133 (logged).
    int32_t CheckRange(uint32_t address, uint32_t length) const;

private:
    int32_t ReadPiece(uint32_t address, uint32_t length, uint8_t* buffer);

    StationDevice& m_device;
    const StationChipSetUp& m_setUp;
};
