#include "engine/flash/RangeComparison.h"

#include "engine/station/CLinker.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

#include <algorithm>

namespace {

using Outcome = RangeComparison::Outcome;

// The station's erased check of a range: Same when it reads erased.
int32_t CheckErased(CLinker& linker, uint32_t chipOffset, uint32_t length, Outcome& outcome) {
    uint16_t value = 0;
    const int32_t status = linker.RangeCheck(chipOffset, length, podlink::kRangeCheckErased, value);
    if (status == Status::NotSupported) {
        outcome = Outcome::Unchecked;
        return Status::Success;
    }
    outcome = (value & 0xFF) == 0xFF ? Outcome::Same : Outcome::Differs;
    return status;
}

// One station check of a range against what the wanted bytes give.
int32_t CheckSum(CLinker& linker, uint32_t chipOffset, std::span<const uint8_t> wanted, podlink::RangeCheckMode mode,
                 Outcome& outcome) {
    const auto length = static_cast<uint32_t>(wanted.size());
    const bool crc = mode == podlink::kRangeCheckCrc16;
    uint16_t station = crc ? RangeComparison::kCrcSeed : 0;
    const int32_t status = linker.RangeCheck(chipOffset, length, mode, station);
    if (status == Status::NotSupported) {
        outcome = Outcome::Unchecked;
        return Status::Success;
    }
    const uint16_t expected = crc ? podlink::Crc16(wanted.data(), length, RangeComparison::kCrcSeed)
                                  : podlink::ByteSum16(wanted.data(), length, 0);
    outcome = station == expected ? Outcome::Same : Outcome::Differs;
    return status;
}

// A piece: erased where nothing is wanted, else its CRC.
int32_t ComparePiece(CLinker& linker, uint32_t chipOffset, std::span<const uint8_t> wanted, Outcome& outcome) {
    if (RangeComparison::Erased(wanted)) {
        return CheckErased(linker, chipOffset, static_cast<uint32_t>(wanted.size()), outcome);
    }
    return CheckSum(linker, chipOffset, wanted, podlink::kRangeCheckCrc16, outcome);
}

// The first piece of a range that does not read erased (the range as a
// whole did not; a range of one piece needs no more asking).
int32_t FirstUnerasedPiece(CLinker& linker, uint32_t chipOffset, uint32_t length, uint32_t piece,
                           RangeComparison::Answer& answer) {
    for (uint32_t done = 0; piece < length && done < length; done += piece) {
        Outcome outcome = Outcome::Same;
        const int32_t status = CheckErased(linker, chipOffset + done, std::min(piece, length - done), outcome);
        if (status != Status::Success || outcome != Outcome::Same) {
            answer.firstDifference = done;
            answer.differingLength = std::min(piece, length - done);
            return status;
        }
    }
    return Status::Success;
}

} // namespace

bool RangeComparison::Erased(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte == 0xFF; });
}

int32_t RangeComparison::Compare(CLinker& linker, uint32_t chipOffset, uint32_t length, std::span<const uint8_t> wanted,
                                 uint32_t piece, Answer& answer) {
    answer = Answer{};
    if (!wanted.empty() && wanted.size() != length) {
        return Status::UnexpectedError;
    }
    piece = std::max<uint32_t>(piece, 1);
    Outcome outcome = Outcome::Same;
    // Where nothing is wanted, one erased check says all, unless it fails.
    if (wanted.empty() || Erased(wanted)) {
        const int32_t status = CheckErased(linker, chipOffset, length, outcome);
        answer.outcome = outcome;
        answer.erased = outcome == Outcome::Same;
        answer.differingLength = length;
        return status == Status::Success && outcome == Outcome::Differs
                   ? FirstUnerasedPiece(linker, chipOffset, length, piece, answer)
                   : status;
    }
    answer.outcome = Outcome::Same;
    for (uint32_t done = 0; done < length; done += piece) {
        const uint32_t count = std::min(piece, length - done);
        const int32_t status = ComparePiece(linker, chipOffset + done, wanted.subspan(done, count), outcome);
        if (status != Status::Success) {
            return status;
        }
        if (outcome != Outcome::Same) {
            answer.outcome = outcome;
            answer.firstDifference = done;
            answer.differingLength = count;
            break;
        }
    }
    // Every piece's CRC agrees: the byte sum of the whole range must too.
    if (answer.outcome == Outcome::Same) {
        const int32_t status = CheckSum(linker, chipOffset, wanted, podlink::kRangeCheckByteSum, outcome);
        if (status != Status::Success) {
            return status;
        }
        answer.outcome = outcome;
        answer.differingLength = length;
    }
    if (answer.outcome != Outcome::Differs) {
        return Status::Success;
    }
    // Whether the differing range must be erased before it is programmed.
    Outcome erased = Outcome::Differs;
    const int32_t status = CheckErased(linker, chipOffset, length, erased);
    answer.erased = erased == Outcome::Same;
    return status;
}
