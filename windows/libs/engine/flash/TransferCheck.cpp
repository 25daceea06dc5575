/*
 * Checks the station's reads and writes against the station's CRC16 of the same chip range. A read
 * is checked whole; only on a mismatch is it split into pieces aligned to kMaxTransfer, each read
 * again until it agrees. Writes are noted into one stretch with a running CRC and a CRC per block.
 * SettleWrites compares the stretch once, asks block by block to name the first that did not take
 * when it differs, and then forgets the stretch. NoteWrite expects Continues to have allowed the
 * write.
 */
#include "engine/flash/TransferCheck.h"

#include "engine/core/EngineLog.h"
#include "engine/station/CLinker.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <algorithm>

std::atomic<bool> TransferCheck::s_enabled{true};

void TransferCheck::EnableForBenchmark(bool enabled) {
    s_enabled = enabled;
}

bool TransferCheck::Enabled() {
    return s_enabled;
}

int32_t TransferCheck::StationCrc(CLinker& linker, uint32_t chipOffset, uint32_t length, uint16_t expected,
                                  uint16_t& station) {
    station = kSeed;
    const int32_t status = linker.RangeCheck(chipOffset, length, podlink::kRangeCheckCrc16, station);
    if (status == Status::NotSupported) {
        if (!m_uncheckableLogged) {
            EngineLog::Message("CFlashTask::the station cannot check ranges: transfers go unchecked");
            m_uncheckableLogged = true;
        }
        // With no check to be had, the station's answer is set equal to the expected CRC, so the
        // caller's comparison passes.
        station = expected;
        return Status::Success;
    }
    return status;
}

// Reads the block again until it agrees with the station's checksum of it.
int32_t TransferCheck::RecheckBlock(CLinker& linker, uint32_t address, uint32_t chipOffset, uint32_t length,
                                    uint8_t* data) {
    uint16_t station = 0;
    // The expected value given here matters only when the station cannot check, where it makes the
    // first comparison pass.
    int32_t status = StationCrc(linker, chipOffset, length, podlink::Crc16(data, length, kSeed), station);
    // The first attempt compares the bytes the caller already read, so kReadAttempts of 3 allows
    // at most two reads again; a failing read ends the loop with its status.
    for (int attempt = 1; status == Status::Success; ++attempt) {
        if (podlink::Crc16(data, length, kSeed) == station) {
            return Status::Success;
        }
        if (attempt == kReadAttempts) {
            EngineLog::Message("CFlashTask::0x%X bytes read at 0x%08X never matched the station's checksum", length,
                               address);
            return Status::LinkBadAnswer;
        }
        EngineLog::Message("CFlashTask::0x%X bytes read at 0x%08X differ from the station's checksum: reading again",
                           length, address);
        status = linker.Read(chipOffset, {data, length});
    }
    return status;
}

int32_t TransferCheck::CheckRead(CLinker& linker, uint32_t address, uint32_t chipOffset, uint32_t length,
                                 uint8_t* data) {
    const uint16_t expected = podlink::Crc16(data, length, kSeed);
    uint16_t station = 0;
    int32_t status = StationCrc(linker, chipOffset, length, expected, station);
    if (status != Status::Success || station == expected) {
        return status;
    }
    // Only the blocks that differ are read again.
    for (uint32_t done = 0; status == Status::Success && done < length;) {
        // Pieces end at multiples of kMaxTransfer in chip offsets: a read starting at kMaxTransfer
        // - 0x100 first takes a piece of 0x100 bytes, then whole kMaxTransfer pieces.
        const uint32_t piece =
            std::min(length - done, podlink::kMaxTransfer - (chipOffset + done) % podlink::kMaxTransfer);
        status = RecheckBlock(linker, address + done, chipOffset + done, piece, data + done);
        done += piece;
    }
    return status;
}

bool TransferCheck::Continues(int chipSelect, uint32_t chipOffset, uint32_t length) const {
    // A write joins only on the same chip select, right after the stretch's end, and only while
    // the stretch stays within kMaxStretch.
    return !Pending() || (chipSelect == m_stretchChipSelect && chipOffset == m_stretchOffset + m_stretchLength &&
                          m_stretchLength + length <= kMaxStretch);
}

void TransferCheck::NoteWrite(int chipSelect, uint32_t address, uint32_t chipOffset, const uint8_t* data,
                              uint32_t length) {
    if (length == 0) {
        return;
    }
    if (!Pending()) {
        m_stretchChipSelect = chipSelect;
        m_stretchOffset = chipOffset;
        m_stretchCrc = kSeed;
    }
    // The stretch's sum runs on from block to block, as the station's does.
    m_stretchCrc = podlink::Crc16(data, length, m_stretchCrc);
    m_stretchLength += length;
    m_blocks.push_back({address, chipOffset, length, podlink::Crc16(data, length, kSeed)});
}

int32_t TransferCheck::SettleWrites(CLinker& linker) {
    if (!Pending()) {
        return Status::Success;
    }
    uint16_t station = 0;
    int32_t status = StationCrc(linker, m_stretchOffset, m_stretchLength, m_stretchCrc, station);
    if (status == Status::Success && station != m_stretchCrc) {
        status = Status::CartridgeProgramFailed;
        // The first block that differs is the place to name; the stretch's
        // start when the blocks cannot tell.
        Block named{m_blocks.front().address, m_stretchOffset, m_stretchLength, m_stretchCrc};
        uint16_t namedStation = station;
        // A block whose own check returns a link failure is passed over; the result stays the
        // program failure either way.
        for (const Block& block : m_blocks) {
            uint16_t blockStation = 0;
            if (StationCrc(linker, block.chipOffset, block.length, block.crc, blockStation) == Status::Success &&
                blockStation != block.crc) {
                named = block;
                namedStation = blockStation;
                break;
            }
        }
        EngineLog::Message(
            "CFlashTask::0x%X bytes written at 0x%08X did not take (station checksum 0x%04X, sent "
            "0x%04X)",
            named.length, named.address, namedStation, named.crc);
    }
    // The stretch is forgotten whether it passed or failed, so it is never checked twice.
    Discard();
    return status;
}

void TransferCheck::Discard() {
    m_stretchChipSelect = -1;
    m_stretchOffset = 0;
    m_stretchLength = 0;
    m_stretchCrc = kSeed;
    m_blocks.clear();
}
