/*
 * Builds a snapshot of the cartridge from the station linker that other threads can read. It
 * copies the descriptor's capacity, identification and part name, then adds one chip per linker
 * chip select that has a sector list, all sharing one erase description.
 */
#include "engine/station/CartridgeLayout.h"

#include "engine/station/CLinker.h"
#include "engine/station/CartridgeAddress.h"

CartridgeLayout CartridgeLayout::Of(const CLinker& linker) {
    CartridgeLayout layout;
    const FlashDescriptor* descriptor = linker.Descriptor();
    // Without a descriptor the result is a default layout with zero size, an empty name and no
    // chips.
    if (descriptor == nullptr) {
        return layout;
    }
    // Capacity is in bytes, and the shift rounds down to KiB; for example, 0x180000 bytes gives
    // 1536.
    layout.status.flashSizeKiB = descriptor->Capacity() >> 10;
    layout.status.identification = linker.Identification();
    layout.status.partName = descriptor->name;
    const FlashChipErasing erasing{linker.HasChipErase(), linker.ErasesByFilling(), descriptor->eraseDelay,
                                   descriptor->sectorEraseDelay, descriptor->programDelay};
    for (uint16_t chipSelect : linker.ChipSelects()) {
        const FlashSectorList* list = descriptor->FindSectorList(chipSelect);
        // A chip select with no matching sector list is skipped, so chips can be shorter than the
        // linker's list.
        if (list == nullptr) {
            continue;
        }
        layout.chips.push_back(FlashChip{chipSelect, CartridgeAddress::WindowBase(chipSelect),
                                         descriptor->ChipSelectSize(*list), list->sectors, erasing});
    }
    return layout;
}
