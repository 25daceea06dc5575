#pragma once

#include "engine/core/EngineExport.h"
#include "podlink/LinkerTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Everything the program knows about one kind of flash (or RAM) chip, read
// from one flash descriptor file: how to identify it, the bus command
// sequences the station runs for it, its sectors per chip select, and how far
// it is qualified for each station generation.

// Which stations a qualification or sequence list is for.
enum FlashTarget : int32_t {
    kTargetQV2001Only = 0,
    kTargetQV2002Only = 1,
    kTargetQVAny = 2,
    kTargetZelPort = 3,
    kTargetACPOnly = 4,
    kTargetNone = 5,
};

enum FlashReleaseLevel : int32_t {
    kReleaseNone = 0,
    kReleaseEngineering = 1,
    kReleaseInternal = 2,
    kReleaseCandidate = 3,
    kReleaseQualified = 4,
};

// The fifteen sequences of a sequence list, in their order of storage.
enum FlashSequenceIndex : int32_t {
    kSeqGetID = 0,
    kSeqGetSubID,
    kSeqReadArray,
    kSeqProgramByte,
    kSeqEraseChip,
    kSeqEraseSector,
    kSeqReadStatus,
    kSeqResetStatus,
    kSeqWriteCompleteStatus,
    kSeqEraseCompleteStatus,
    kSeqMBWEntry,
    kSeqMBWExit,
    kSeqMBWSize,
    kSeqMBWFlags,
    kSeqMBWBytePrefix,
    kFlashSequenceCount,
};

struct QV_ENGINE_API FlashStrobe {
    uint32_t address = 0;
    uint8_t data = 0;
};

struct QV_ENGINE_API FlashSequence {
    std::vector<FlashStrobe> strobes;
    uint32_t verifyFlag = 0;
    uint32_t readWriteFlag = 0;
    // The byte a RAM chip is "erased" to; -1 when absent.
    int32_t fillRam = -1;
    // Fills the unused places of the station record.
    uint8_t fillByte = 0;

    bool HasStrobes() const { return !strobes.empty(); }
    // The 52-byte station record: every byte the fill byte, then the strobe
    // count, the flags and each strobe in order. A descriptor never holds
    // more than 8 strobes in a sequence (the parser refuses it).
    CMD_ADDR_SEQUENCE_INFO ToSequenceInfo() const;
};

struct QV_ENGINE_API FlashSequenceList {
    FlashTarget target = kTargetQVAny;
    std::array<FlashSequence, kFlashSequenceCount> sequences;
    uint32_t zelPortType = 0;
    uint32_t zelPortWrite = 0;
    uint32_t zelPortWriteVerify = 0;
    uint32_t zelPortRead = 0;
    uint32_t zelPortErase = 0;
};

struct QV_ENGINE_API FlashQualification {
    FlashTarget target = kTargetQVAny;
    std::string lastModifiedBy;
    std::string lastModifiedDate;
    int32_t releaseLevel = kReleaseNone;
};

struct QV_ENGINE_API FlashSector {
    uint32_t start = 0;
    uint32_t size = 0;
};

struct QV_ENGINE_API FlashSectorList {
    // 0xFFFF (-1) means every chip select.
    uint16_t chipSelect = 0xFFFF;
    std::vector<FlashSector> sectors;
    // ChipSelectSize, once computed.
    mutable std::optional<uint32_t> cachedSize;
};

// One identification read: the byte expected at an address.
struct QV_ENGINE_API FlashIdPair {
    uint32_t address = 0;
    uint8_t data = 0;
};

enum FlashIdIndex : int32_t { kGetMfg = 0, kGetPart, kGetSubPart1, kGetSubPart2, kFlashIdCount };

class QV_ENGINE_API FlashDescriptor {
public:
    // The first sector list for every chip select (-1) or for this one.
    const FlashSectorList* FindSectorList(uint16_t chipSelect) const;
    // The first entry (document order) whose target equals target, or, for
    // targets 0 and 1, whose target is 2 (any station); none otherwise.
    const FlashSequenceList* FindSequenceList(FlashTarget target) const;
    const FlashQualification* FindQualification(FlashTarget target) const;
    // The largest sector start + size in the list (0 when empty).
    uint32_t ChipSelectSize(const FlashSectorList& list) const;
    // The sum of ChipSelectSize over all sector lists.
    uint32_t Capacity() const;
    // Linker types 1 and 2 give 0 (first generation), 3 and 4 give 1, any
    // other type 5.
    static FlashTarget TargetForLinker(int32_t linkerType);

    std::string name;
    uint8_t anyId = 0;
    std::array<FlashIdPair, kFlashIdCount> ids{};
    std::array<uint8_t, kFlashIdCount> idPresent{};
    int32_t remapper = 1;
    std::vector<FlashQualification> qualifications;
    uint32_t readWriteFlag = 0;
    // Typical times of the chip, 0 when not given: a chip erase and a sector
    // erase in milliseconds, programming one byte in microseconds.
    uint32_t eraseDelay = 0;
    uint32_t sectorEraseDelay = 0;
    uint32_t programDelay = 0;
    std::vector<FlashSequenceList> sequenceLists;
    std::vector<FlashSectorList> sectorLists;

private:
    mutable std::optional<uint32_t> m_capacity;
};
