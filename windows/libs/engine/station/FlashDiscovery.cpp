/*
 * Chooses the flash descriptor for the chip on one chip select. It parses every descriptor file,
 * scores each parsed descriptor by running its identification sequences on the device, and keeps
 * the highest score. Discover drives the whole path: list the files, parse the candidates, and
 * tell the IdentificationGuard every strobe address the identification may write. It then
 * snapshots those bytes and scores every candidate, with Score noting each sequence with the guard
 * before it runs. Finally it picks the best and lets ProtectMemory detect RAM and put its bytes
 * back. The guard is the state shared by all of these steps. Expect must come before Snapshot, and
 * every NoteRun must come before CheckForMemory.
 */
#include "engine/station/FlashDiscovery.h"

#include "engine/core/EngineLog.h"
#include "engine/core/LinkerType.h"
#include "engine/station/DescriptorCache.h"
#include "engine/station/FlashDescriptorParser.h"
#include "engine/station/IdentificationGuard.h"

#include "podlink/LinkerDLLBase.h"
#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

namespace {

// The target follows the linker type in use, so sequence lists, qualifications and memory checks
// all refer to the station currently attached.
FlashTarget CurrentTarget() {
    return FlashDescriptor::TargetForLinker(LinkerType::Get());
}

// The sequence list the station in use would run, when the descriptor is
// qualified enough for this run (engineering mode accepts engineering
// releases, otherwise a candidate release is the least).
const FlashSequenceList* UsableSequences(const FlashDescriptor& descriptor, FlashDiscovery::LeastRelease leastRelease) {
    const FlashTarget target = CurrentTarget();
    const FlashSequenceList* sequences = descriptor.FindSequenceList(target);
    if (sequences == nullptr) {
        return nullptr;
    }
    const FlashQualification* qualification = descriptor.FindQualification(target);
    const int32_t least =
        leastRelease == FlashDiscovery::LeastRelease::Engineering ? kReleaseEngineering : kReleaseCandidate;
    // A descriptor with no qualification for the target is never usable, whatever sequences it
    // has.
    return qualification != nullptr && qualification->releaseLevel >= least ? sequences : nullptr;
}

// Sub-part bytes count only when both are present; a descriptor with just one of them is scored on
// manufacturer and part alone.
bool HasSubParts(const FlashDescriptor& descriptor) {
    return descriptor.idPresent[kGetSubPart1] && descriptor.idPresent[kGetSubPart2];
}

// Loads an identification sequence into its slot and runs it, reading a byte
// at each address.
int32_t Identify(LinkerDLLBase& device, uint16_t chipSelect, IdentificationGuard& guard, const FlashSequence& sequence,
                 uint32_t address1, uint32_t address2, uint8_t& byte1, uint8_t& byte2) {
    const CMD_ADDR_SEQUENCE_INFO record = sequence.ToSequenceInfo();
    const int32_t status = device.LinkSendCommandSeq(podlink::kSlotGetId, &record, chipSelect);
    if (status != Status::Success) {
        return status;
    }
    // The sequence is noted only after the device accepted it into the slot, and before
    // LinkExecGetID runs it; a failed load returns its status with nothing noted.
    guard.NoteRun(record);
    return device.LinkExecGetID(address1, address2, &byte1, &byte2);
}

void LogScore(const FlashDescriptor& descriptor, const FlashIdentification& read, int score) {
    const auto expected = [&](FlashIdIndex index) {
        return descriptor.ids[index].data;
    };
    // The sub-part bytes are logged only for descriptors that have both, matching what Score
    // compares.
    if (HasSubParts(descriptor)) {
        EngineLog::Message("trying %-30s expecting %02x %02x %02x %02x, read %02x %02x %02x %02x : match score %d",
                           descriptor.name.c_str(), expected(kGetMfg), expected(kGetPart), expected(kGetSubPart1),
                           expected(kGetSubPart2), read[kGetMfg], read[kGetPart], read[kGetSubPart1],
                           read[kGetSubPart2], score);
    } else {
        EngineLog::Message("trying %-30s expecting %02x %02x, read %02x %02x : match score %d", descriptor.name.c_str(),
                           expected(kGetMfg), expected(kGetPart), read[kGetMfg], read[kGetPart], score);
    }
}

// Holds a parsed descriptor with its score and the bytes read while scoring; when it wins, the
// descriptor is moved out into the result and this candidate is left empty.
struct Candidate {
    std::unique_ptr<FlashDescriptor> descriptor;
    int score = 0;
    FlashIdentification identification{};
};

// The descriptors that parse; damaged is the status of the first file that
// did not (110 when all did).
std::vector<Candidate> ParseCandidates(const std::vector<FileLocation>& files, int32_t& damaged) {
    std::vector<Candidate> candidates;
    damaged = Status::Success;
    for (const FileLocation& file : files) {
        Candidate candidate;
        const int32_t status = DescriptorCache::Instance().Parse(file, candidate.descriptor);
        if (status == Status::Success && candidate.descriptor) {
            candidates.push_back(std::move(candidate));
        } else if (damaged == Status::Success) {
            damaged = status;
        }
    }
    return candidates;
}

// Every address the identification of the candidates may write, so that the
// guard can read them before the first sequence runs.
void ExpectIdentificationWrites(const std::vector<Candidate>& candidates, FlashDiscovery::LeastRelease leastRelease,
                                IdentificationGuard& guard) {
    for (const Candidate& candidate : candidates) {
        const FlashSequenceList* sequences = UsableSequences(*candidate.descriptor, leastRelease);
        // Skips exactly the candidates that Score handles without running anything: unusable ones
        // and any-chip ones. The guard therefore reads only addresses that some sequence will
        // write.
        if (sequences == nullptr || candidate.descriptor->anyId) {
            continue;
        }
        guard.Expect(sequences->sequences[kSeqGetID].ToSequenceInfo());
        if (HasSubParts(*candidate.descriptor)) {
            guard.Expect(sequences->sequences[kSeqGetSubID].ToSequenceInfo());
        }
    }
}

// The first candidate with the highest score above 0; among memory
// descriptors only when the chip has shown to be memory.
Candidate* Best(std::vector<Candidate>& candidates, bool memoryOnly) {
    Candidate* best = nullptr;
    for (Candidate& candidate : candidates) {
        if (memoryOnly && !FlashDiscovery::DescribesMemory(*candidate.descriptor)) {
            continue;
        }
        // Strict greater-than keeps the earliest of equal scores, and starting from kNoMatch means
        // a score of 0 is never chosen. For example, scores 0, 90, 100, 100 pick the third
        // candidate.
        if (candidate.score > (best ? best->score : FlashDiscovery::kNoMatch)) {
            best = &candidate;
        }
    }
    return best;
}

std::vector<uint16_t> ChipSelectList(const FlashDescriptor& descriptor, uint16_t chipSelect) {
    // The discovered chip select comes first; each other chip select named by a sector list
    // follows, except 0xFFFF. A chip select named by two lists appears twice.
    std::vector<uint16_t> list = {chipSelect};
    for (const FlashSectorList& sectors : descriptor.sectorLists) {
        if (sectors.chipSelect != 0xFFFF && sectors.chipSelect != chipSelect) {
            list.push_back(sectors.chipSelect);
        }
    }
    return list;
}

// When the identification wrote into memory: puts the bytes back, and makes
// sure a memory descriptor is chosen even when the memory's bytes happened
// to look like a flash chip's identification.
int32_t ProtectMemory(IdentificationGuard& guard, std::vector<Candidate>& candidates, Candidate*& best,
                      uint16_t chipSelect) {
    bool memory = false;
    int32_t status = guard.CheckForMemory(memory);
    // When the check fails, its status is returned and best is left unchanged; when the chip is
    // not memory, nothing is restored.
    if (status != Status::Success || !memory) {
        return status;
    }
    status = guard.Restore();
    // Reselection uses the scores already computed, and no sequence runs again. If no memory
    // descriptor scored above 0, best becomes null and Discover fails. Restore's status is
    // returned in every case.
    if (best != nullptr && !FlashDiscovery::DescribesMemory(*best->descriptor)) {
        EngineLog::Message("Chip select %d kept what the identification wrote: it is memory, not %s", chipSelect,
                           best->descriptor->name.c_str());
        best = Best(candidates, true);
        if (best == nullptr) {
            EngineLog::Message("No memory descriptor fits chip select %d", chipSelect);
        }
    }
    return status;
}

} // namespace

bool FlashDiscovery::DescribesMemory(const FlashDescriptor& descriptor) {
    const FlashSequenceList* sequences = descriptor.FindSequenceList(CurrentTarget());
    // Without a sequence list for the target, the descriptor is never treated as memory; a
    // negative fillRam marks an erase that does not fill.
    return sequences != nullptr && sequences->sequences[kSeqEraseSector].fillRam >= 0;
}

int FlashDiscovery::Score(const FlashDescriptor& descriptor, LinkerDLLBase& device, uint16_t chipSelect,
                          LeastRelease leastRelease, IdentificationGuard& guard, FlashIdentification& read) {
    // Zeroed first, so descriptors that run nothing leave all four bytes at 0.
    read.fill(0);
    const FlashSequenceList* sequences = UsableSequences(descriptor, leastRelease);
    if (sequences == nullptr) {
        return kNoMatch;
    }
    // Any-chip descriptors run no sequence and take kAnyChip without reading the chip.
    if (descriptor.anyId) {
        EngineLog::Message("trying %-30s expecting Any Any,          : match score %d", descriptor.name.c_str(),
                           kAnyChip);
        return kAnyChip;
    }
    const auto& ids = descriptor.ids;
    if (Identify(device, chipSelect, guard, sequences->sequences[kSeqGetID], ids[kGetMfg].address,
                 ids[kGetPart].address, read[kGetMfg], read[kGetPart]) != Status::Success) {
        return kNoMatch;
    }
    // Example: manufacturer and part match on a descriptor with both sub-parts, so the score drops
    // to kPartMatch. It rises back to kFullMatch only if both sub-part bytes match; without
    // sub-parts, the first match alone is kFullMatch.
    int score = kNoMatch;
    if (read[kGetMfg] == ids[kGetMfg].data && read[kGetPart] == ids[kGetPart].data) {
        score = kFullMatch;
        if (HasSubParts(descriptor)) {
            score = kPartMatch;
            const FlashSequence& subId = sequences->sequences[kSeqGetSubID];
            // The sub-ID sequence is loaded only when it has strobes; otherwise the slot is not
            // reloaded before the sub-part read.
            if (subId.HasStrobes()) {
                const CMD_ADDR_SEQUENCE_INFO record = subId.ToSequenceInfo();
                if (device.LinkSendCommandSeq(podlink::kSlotGetId, &record, chipSelect) != Status::Success) {
                    return kNoMatch;
                }
                guard.NoteRun(record);
            }
            // Its status is not consulted: bytes that were not read do not match.
            device.LinkExecGetID(ids[kGetSubPart1].address, ids[kGetSubPart2].address, &read[kGetSubPart1],
                                 &read[kGetSubPart2]);
            if (read[kGetSubPart1] == ids[kGetSubPart1].data && read[kGetSubPart2] == ids[kGetSubPart2].data) {
                score = kFullMatch;
            }
        }
    }
    LogScore(descriptor, read, score);
    return score;
}

int32_t FlashDiscovery::Discover(LinkerDLLBase& device, uint16_t chipSelect, LeastRelease leastRelease,
                                 DiscoveryResult& result) {
    std::vector<FileLocation> files;
    // A missing "flash-dir" setting stops discovery before anything is logged or read from the
    // chip.
    if (const int32_t status = ListDescriptorFiles(files); status != Status::Success) {
        return status;
    }
    EngineLog::Message("Starting flash discovery on chip select %d", chipSelect);
    int32_t damaged = Status::Success;
    // Unreadable files do not stop discovery; their status matters only at the end, if nothing
    // identifies the chip.
    std::vector<Candidate> candidates = ParseCandidates(files, damaged);

    IdentificationGuard guard(device, chipSelect);
    ExpectIdentificationWrites(candidates, leastRelease, guard);
    // A failed snapshot stops discovery before any identification sequence runs, so nothing is
    // written that could not be compared.
    if (const int32_t status = guard.Snapshot(); status != Status::Success) {
        return status;
    }
    int potentialMatches = 0;
    // Every candidate is scored, even after a full match, so every write is noted with the guard
    // and every descriptor is logged.
    for (Candidate& candidate : candidates) {
        candidate.score =
            Score(*candidate.descriptor, device, chipSelect, leastRelease, guard, candidate.identification);
        // Any-chip scores count as potential matches too.
        potentialMatches += candidate.score > kNoMatch ? 1 : 0;
    }
    Candidate* best = Best(candidates, false);
    if (const int32_t status = ProtectMemory(guard, candidates, best, chipSelect); status != Status::Success) {
        return status;
    }
    // Only a chip that identified itself is known for sure: when nothing
    // did, the descriptor that could not be read may be the chip's, and a
    // descriptor that takes any chip would drive it with the wrong sequences.
    if (damaged != Status::Success && (best == nullptr || best->score < kPartMatch)) {
        EngineLog::Message(
            "Finished flash discovery, failed: no descriptor identifies the chip, and one of them could "
            "not be read [err=%d]",
            damaged);
        return damaged;
    }
    if (best == nullptr || potentialMatches == 0) {
        EngineLog::Message("Finished flash discovery, failed, no potential matches");
        return Status::CartridgeChipUnknown;
    }
    EngineLog::Message("Finished flash discovery on chipSelect %d, %d potential matches, using %s", chipSelect,
                       potentialMatches, best->descriptor->name.c_str());
    result.chipSelects = ChipSelectList(*best->descriptor, chipSelect);
    result.score = best->score;
    result.identification = best->identification;
    // The descriptor is moved last, after its sector lists and identification have been copied
    // out.
    result.descriptor = std::move(best->descriptor);
    return Status::Success;
}
