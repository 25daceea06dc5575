#pragma once

#include "engine/core/EngineExport.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CLinker;

// Compares what the station did with the cartridge with the station's own
// CRC16 of the range (LinkRangeCheck), so that no read or write is taken on
// trust and no data has to travel back for it:
// - a read is compared with the station's checksum of the range; a block that
//   differs is read again, a few times, and a block that never reads the same
//   fails the read with 193 (the link garbles what it carries);
// - written bytes are gathered into stretches (back-to-back writes on one
//   chip) and each stretch is checked once, before the station is used for
//   anything else; a stretch that did not take fails with 195, and the log
//   names the first block that differs.
//
// Addresses are chip offsets on the active chip select, as the linker takes
// them; the cartridge address is only for the log. The flash thread owns it.
class QV_ENGINE_API TransferCheck {
public:
    // A stretch is checked at the latest when it holds this many bytes.
    static constexpr uint32_t kMaxStretch = 0x40000;
    // Reads of a block before it counts as garbled for good.
    static constexpr int kReadAttempts = 3;
    static constexpr uint16_t kSeed = 0xFFFF;

    // The checks cost a range check a stretch or a read; benchmarks switch
    // them off to measure what they cost. Nothing else does.
    static void EnableForBenchmark(bool enabled);
    static bool Enabled();

    // 110 when the bytes read are what the station holds (after reading
    // differing blocks again), 193 when a block never read the same, or the
    // linker's failure.
    int32_t CheckRead(CLinker& linker, uint32_t address, uint32_t chipOffset, uint32_t length, uint8_t* data);

    // Whether a write at the chip offset of the chip select can join the
    // pending stretch (nothing pending counts as joining).
    bool Continues(int chipSelect, uint32_t chipOffset, uint32_t length) const;
    // A write the station took: its bytes join the pending stretch, which
    // must be able to take them (Continues).
    void NoteWrite(int chipSelect, uint32_t address, uint32_t chipOffset, const uint8_t* data, uint32_t length);
    bool Pending() const { return m_stretchLength != 0; }
    // Checks the pending stretch on the active chip select and forgets it:
    // 110, 195 when it did not take, or the linker's failure.
    int32_t SettleWrites(CLinker& linker);
    // Forgets the pending stretch unchecked (the work it belongs to failed,
    // or the station is opened afresh).
    void Discard();

private:
    struct Block {
        uint32_t address;
        uint32_t chipOffset;
        uint32_t length;
        uint16_t crc;
    };

    // The station's CRC of the range, or the linker's failure. A station that
    // cannot check ranges (129) counts as agreeing: there is nothing to
    // compare with, which the log says once.
    int32_t StationCrc(CLinker& linker, uint32_t chipOffset, uint32_t length, uint16_t expected, uint16_t& station);
    int32_t RecheckBlock(CLinker& linker, uint32_t address, uint32_t chipOffset, uint32_t length, uint8_t* data);

    static std::atomic<bool> s_enabled;

    int m_stretchChipSelect = -1;
    uint32_t m_stretchOffset = 0;
    uint32_t m_stretchLength = 0;
    uint16_t m_stretchCrc = kSeed;
    std::vector<Block> m_blocks;
    bool m_uncheckableLogged = false;
};
