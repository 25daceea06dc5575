#pragma once

#include "engine/images/CartridgeWorker.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/station/RIB.h"

#include <array>
#include <cstdint>
#include <vector>

class ImageChunker;

// Reads the whole cartridge in the station into a ZPK2 image file
// ("SaveCart"): every chip in window order, in 4096-byte reads, with runs of
// 44 or more erased bytes left out and records of at most 0x8000 bytes. The
// image's PackageId comes from the cartridge's information block when that
// is valid; its description is "saved from cartridge".
//
// The image is written beside its place and renamed over it when complete,
// so a save that fails never touches an earlier image of that name; where
// none was, a read failure leaves a valid image of what was read before it.
// A write failure (a full disk) is reported, never taken for a finished
// image, and leaves nothing behind.
class QV_ENGINE_API SaveCart : public CartridgeWorker {
public:
    SaveCart(EngineReporter& callback, CartridgeServices& services);

protected:
    int body() override;

private:
    struct ReadStep {
        uint32_t address;
        uint32_t length;
    };

    // Everything after the file is open: reads the cartridge into the image
    // and closes it. written is the image's own result (110 unless the disk
    // failed it).
    int saveCartridge(int& written);
    // Reads the chips into the chunker. 110, the first read or write failure
    // (which ends the reading), or 240 when the worker is asked to stop.
    int readChips(const std::vector<FlashChip>& chips, ImageChunker& chunker);
    void collectInformationBlock(uint32_t address, const uint8_t* bytes, uint32_t length);
    void takePackageId();

    ZPK2Writer m_writer;
    // Every byte read from the information block's window.
    std::array<uint8_t, RIB::kWindowSize> m_informationBlock{};
};
