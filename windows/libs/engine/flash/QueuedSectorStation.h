#pragma once

#include "engine/flash/SectorStation.h"

class CartridgeServices;

// The station of a change-only write through the cartridge services, on the
// flash work queue: comparisons and check points wait, erases and programs
// are queued (programs through the engine's write chunker, as every write).
class QueuedSectorStation : public SectorStation {
public:
    explicit QueuedSectorStation(CartridgeServices& services) : m_services(services) {}

    int Compare(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                RangeComparison::Answer& answer) override;
    int EraseSector(uint32_t address) override;
    int EraseChip(uint32_t windowBase) override;
    int Program(uint32_t address, const Ref<SharedBytes>& bytes) override;
    int CheckPoint() override;

private:
    CartridgeServices& m_services;
};
