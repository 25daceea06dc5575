#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/station/CartridgeLayout.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CartridgeServices;
class FileLocation;

// Compares the cartridge with an image by the station's checksums instead of
// reading it back ("verify-by-checksums"): each sector of each chip is
// compared with what the image wants there (its bytes, erased where it has
// none) in 4 KiB pieces, each by the station's CRC16, and then the whole
// sector by its byte sum (RangeComparison; a piece the image leaves erased by
// the station's erased check). Only the 4 KiB where the first difference lies
// is read back (the sector, when only its sum disagrees), to name the first
// address that differs (157).
//
// The image's records must come in address order without overlapping (as
// saves and conversions write them), so that a sector is compared once the
// image has moved past it; InAddressOrder tells beforehand. Used on the
// worker's thread.
class QV_ENGINE_API ChecksumVerify {
public:
    ChecksumVerify(CartridgeServices& services, std::vector<FlashChip> chips);

    // Whether the image's records lie in ascending address order without
    // overlapping (read by their headers alone).
    static bool InAddressOrder(const FileLocation& image);

    // The image's bytes at the address, in address order. 110 while the
    // cartridge matches; 157 at the first difference; 133 for bytes outside
    // every chip; or the station's failure.
    int Put(uint32_t address, const uint8_t* bytes, size_t count);
    // The sectors after the image's last byte must read erased. 110, 157 or
    // the failure.
    int Finish();

private:
    struct Sector {
        uint32_t address;
        uint32_t size;
    };

    // Compares every sector before the index (the open one with the image's
    // bytes, the others erased).
    int CompareBefore(size_t index);
    enum class Checksums { Differed, NotAsked };

    int CompareSector(const Sector& sector, const Ref<SharedBytes>& wanted);
    // Reads the bytes back and names the first that differs (157); where the
    // station's checksums differed, bytes that agree are a contradiction,
    // and a difference too.
    int ReadBack(uint32_t address, const uint8_t* wanted, uint32_t length, Checksums checksums);

    CartridgeServices& m_services;
    std::vector<Sector> m_sectors; // in address order
    size_t m_next = 0;             // the first sector not compared yet
    Ref<SharedBytes> m_open;       // the image's bytes of sector m_next, once it has some
};
