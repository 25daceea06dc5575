#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"

#include <cstdint>
#include <span>

class CLinker;

// Tells whether a range of the active chip holds the bytes wanted there by
// the station's own checks of the range (LinkRangeCheck), so that no byte
// travels back over the link:
// - where the wanted bytes are all erased (0xFF), the station's erased check
//   (mode 0) decides, exactly;
// - elsewhere the range is taken in pieces of at most the given size (16 KiB
//   for a sector, 4 KiB for a verify); each piece must agree in the CRC16
//   (mode 1), and then the whole range in the 16-bit byte sum (mode 2).
//
// How likely a differing range is to pass: the CRC is linear, so every CRC
// over ranges that hold the whole difference says the same thing (as does a
// CRC seeded otherwise: the seed cancels out), and the sum of a range is the
// sum of its pieces' sums; a difference inside one piece therefore meets at
// most two independent 16-bit checks, whatever ranges are asked: its piece's
// CRC and a sum over it, which the range's sum is as good as the piece's
// (and one request instead of one a piece). What the two catch for certain:
// any difference of one to three bits (the CRC has the factor x + 1, and no
// two-bit pattern within a piece of under 32767 bytes escapes both: the CRC
// misses only distances that are multiples of 32767 bits, which move the
// bit's place in its byte, so the sum sees it), any burst of up to 16 bits,
// and any difference whose bytes all change the same way (programmed bits
// the station failed to set, or erased ones it failed to clear) by less than
// 65536 in all, which the sum sees. Any other difference that does not
// depend on the checks passes both with a probability of about 2^-32
// (2.3e-10): the pair (CRC, sum) of unrelated contents is as good as uniform
// over its 2^32 values. A difference that spreads over k pieces meets k
// CRCs and passes with about 2^-16(k+1). The station's checks cannot do
// better for a difference in one small place: it is the bound of the
// station's two sums. (docs/cartridge-access.md works this through.)
//
// Used on the thread that owns the linker.
class QV_ENGINE_API RangeComparison {
public:
    // The pieces of a sector's comparison, and of a verify's.
    static constexpr uint32_t kSectorPiece = 0x4000;
    static constexpr uint32_t kVerifyPiece = 0x1000;
    static constexpr uint16_t kCrcSeed = 0xFFFF;

    enum class Outcome : uint8_t {
        Same,      // every check agrees
        Differs,   // a check disagrees
        Unchecked, // the station cannot check ranges (129)
    };
    struct Answer {
        Outcome outcome = Outcome::Unchecked;
        // Differs: whether the whole range reads erased, and the stretch
        // that holds the first difference: where the first piece that
        // disagrees starts (from the range's start) and its length, or the
        // whole range when only its sum disagrees.
        bool erased = false;
        uint32_t firstDifference = 0;
        uint32_t differingLength = 0;
    };

    // Compares [chipOffset, chipOffset + length) with the wanted bytes; with
    // no wanted bytes, asks whether the range is erased. 110 with the answer,
    // or the linker's failure.
    static int32_t Compare(CLinker& linker, uint32_t chipOffset, uint32_t length, std::span<const uint8_t> wanted,
                           uint32_t piece, Answer& answer);
    static int32_t Compare(CLinker& linker, uint32_t chipOffset, uint32_t length, const Ref<SharedBytes>& wanted,
                           uint32_t piece, Answer& answer) {
        return Compare(linker, chipOffset, length,
                       wanted ? std::span<const uint8_t>(wanted->data(), wanted->size()) : std::span<const uint8_t>(),
                       piece, answer);
    }

    // True when every byte is 0xFF.
    static bool Erased(std::span<const uint8_t> bytes);
};
