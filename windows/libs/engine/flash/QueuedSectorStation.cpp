/*
 * Passes each SectorStation call on to the cartridge services: comparisons, programs and check
 * points return the services' status, while the two erases return success as soon as the services'
 * call returns.
 */
#include "engine/flash/QueuedSectorStation.h"

#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"

#include "utils/errors/Status.h"

int QueuedSectorStation::Compare(uint32_t address, uint32_t length, const Ref<SharedBytes>& wanted, uint32_t piece,
                                 RangeComparison::Answer& answer) {
    return m_services.CompareRange(address, length, wanted, piece, answer);
}

int QueuedSectorStation::EraseSector(uint32_t address) {
    m_services.EraseSector(address);
    return Status::Success;
}

int QueuedSectorStation::EraseChip(uint32_t windowBase) {
    m_services.EraseChipSelect(windowBase);
    return Status::Success;
}

int QueuedSectorStation::Program(uint32_t address, const Ref<SharedBytes>& bytes) {
    // The bytes go out as a raw record built from the address and the shared bytes, so the
    // services' block write carries them.
    Ref<ZPKRecord> record = ZPKRecord::CreateRaw(address, bytes);
    return m_services.WriteBlock(*record);
}

int QueuedSectorStation::CheckPoint() {
    return m_services.CheckPoint();
}
