/*
 * Verifies the cartridge sector by sector against an image whose bytes come through Put in
 * ascending address order. The chips' sectors are flattened into one list sorted by address. Put
 * fills an erased buffer for the sector the bytes fall in. Once the bytes move past a sector,
 * CompareBefore sends that sector and every skipped one, which are compared as erased, to the
 * station's CompareRange. A difference leads to ReadBack, which reads the bytes again to name the
 * first one that differs. m_next and m_open are shared by these steps, and Finish must come last
 * so the trailing sectors are checked too.
 */
#include "engine/images/ChecksumVerify.h"

#include "engine/core/EngineLog.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/flash/RangeComparison.h"
#include "engine/images/ZPKRecordSource.h"

#include "utils/errors/Status.h"

#include <algorithm>
#include <cstring>

namespace {

// A sector's worth of 0xFF, what the image asks for wherever it gives no bytes.
Ref<SharedBytes> ErasedBytes(uint32_t size) {
    Ref<SharedBytes> bytes = SharedBytes::Create(size);
    std::memset(bytes->data(), 0xFF, size);
    return bytes;
}

} // namespace

ChecksumVerify::ChecksumVerify(CartridgeServices& services, std::vector<FlashChip> chips) : m_services(services) {
    for (const FlashChip& chip : chips) {
        for (const FlashSector& sector : chip.sectors) {
            // The absolute address is the chip's base plus the sector's start within the chip.
            m_sectors.push_back({static_cast<uint32_t>(uint64_t(chip.base) + sector.start), sector.size});
        }
    }
    // Chips may come in any order, and Put's binary search needs the list sorted by address.
    std::sort(m_sectors.begin(), m_sectors.end(),
              [](const Sector& a, const Sector& b) { return a.address < b.address; });
}

bool ChecksumVerify::InAddressOrder(const FileLocation& image) {
    uint64_t end = 0;
    bool ordered = true;
    // Reads headers only. Each record must start at or after the end of the one before, so a
    // record at 0x80 after one covering 0x0 to 0x100 stops the walk. A failed read also gives
    // false.
    const int result = ZPKRecordSource::ForEach(image, ZPKRecordSource::Content::HeadersOnly, [&](ZPKRecord& record) {
        ordered = record.address >= end;
        end = uint64_t(record.address) + record.length;
        return ordered ? ZPKRecordSource::Next::Continue : ZPKRecordSource::Next::Stop;
    });
    return result == Status::Success && ordered;
}

int ChecksumVerify::Put(uint32_t address, const uint8_t* bytes, size_t count) {
    uint64_t at = address;
    while (count > 0) {
        // upper_bound finds the first sector that starts after at, so the one before it is the
        // only sector that can hold at.
        const auto after =
            std::upper_bound(m_sectors.begin(), m_sectors.end(), at,
                             [](uint64_t value, const Sector& sector) { return value < sector.address; });
        const size_t index = static_cast<size_t>(after - m_sectors.begin());
        // Rejects bytes before the first sector, bytes in a gap past the candidate's end, and
        // bytes in a sector already compared, which means the image went backwards.
        if (index == 0 || at - m_sectors[index - 1].address >= m_sectors[index - 1].size || index - 1 < m_next) {
            EngineLog::Message("Verify: 0x%zX bytes at 0x%08llX are not where the cartridge's sectors are, in order",
                               count, static_cast<unsigned long long>(at));
            return Status::AddressOutOfRange;
        }
        const Sector& sector = m_sectors[index - 1];
        // Closes every sector before this one. When this sector is m_next itself, nothing is
        // compared.
        if (const int result = CompareBefore(index - 1); result != Status::Success) {
            return result;
        }
        // The first bytes for a sector start from erased, so the parts the image skips are
        // expected to read 0xFF.
        if (!m_open) {
            m_open = ErasedBytes(sector.size);
        }
        // Cut at the sector's end; the loop carries the rest into the next sector. Example: a
        // sector at 0x1000 of 0x1000 bytes, at = 0x1F00 and count 0x200 gives a piece of 0x100.
        const size_t piece =
            static_cast<size_t>(std::min<uint64_t>(count, sector.address + uint64_t(sector.size) - at));
        std::memcpy(m_open->data() + (at - sector.address), bytes, piece);
        at += piece;
        bytes += piece;
        count -= piece;
    }
    return Status::Success;
}

int ChecksumVerify::Finish() {
    return CompareBefore(m_sectors.size());
}

int ChecksumVerify::CompareBefore(size_t index) {
    for (; m_next < index; ++m_next) {
        // Only sector m_next can own the open buffer. It is dropped after its turn, so each later
        // sector in the loop is compared as erased.
        const Ref<SharedBytes> wanted = m_open ? m_open : ErasedBytes(m_sectors[m_next].size);
        m_open.reset();
        if (const int result = CompareSector(m_sectors[m_next], wanted); result != Status::Success) {
            return result;
        }
    }
    return Status::Success;
}

int ChecksumVerify::CompareSector(const Sector& sector, const Ref<SharedBytes>& wanted) {
    RangeComparison::Answer answer;
    const int result =
        m_services.CompareRange(sector.address, sector.size, wanted, RangeComparison::kVerifyPiece, answer);
    // A station failure or a match ends the sector's check here.
    if (result != Status::Success || answer.outcome == RangeComparison::Outcome::Same) {
        return result;
    }
    // A station that cannot check ranges has its bytes read back instead.
    if (answer.outcome == RangeComparison::Outcome::Unchecked) {
        return ReadBack(sector.address, wanted->data(), sector.size, Checksums::NotAsked);
    }
    const uint32_t length = answer.differingLength;
    // Reads back only the stretch the station reported as differing.
    return ReadBack(sector.address + answer.firstDifference, wanted->data() + answer.firstDifference, length,
                    Checksums::Differed);
}

int ChecksumVerify::ReadBack(uint32_t address, const uint8_t* wanted, uint32_t length, Checksums checksums) {
    Ref<ZPKRecord> read = ZPKRecord::Create();
    read->address = address;
    read->length = length;
    const int result = m_services.ReadBlock(*read);
    if (result != Status::Success) {
        return result;
    }
    const Ref<SharedBytes> bytes = read->data();
    // Finds the first byte where the cartridge and the image disagree, and the log names its
    // address.
    const auto differs = std::mismatch(bytes->data(), bytes->data() + length, wanted);
    if (differs.first != bytes->data() + length) {
        EngineLog::Message("Data mismatch at 0x%08x: the cartridge has 0x%02x, the file 0x%02x",
                           address + static_cast<uint32_t>(differs.first - bytes->data()), *differs.first,
                           *differs.second);
        return Status::VerifyMismatch;
    }
    if (checksums == Checksums::Differed) {
        // The station's checksums say otherwise than its read: nothing it
        // says about these bytes can be taken as a match.
        EngineLog::Message(
            "Data mismatch: the station's checksums of the 0x%X bytes at 0x%08x differ from the "
            "file's, though the bytes read back agree",
            length, address);
        return Status::VerifyMismatch;
    }
    return Status::Success;
}
