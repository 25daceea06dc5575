// The flash task's work for change-only writes: comparing ranges with what
// is wanted there, and erasing single sectors and single chips.
#include "engine/flash/CFlashTask.h"

#include "engine/core/EngineLog.h"
#include "engine/station/CartridgeAddress.h"

#include "utils/errors/Status.h"

// A blank check, with no wanted bytes, adds nothing to the queued count. DoCompareRange calls
// EndTransfer under the same condition, so the two counts stay paired.
Ref<FlashRequest> CFlashTask::CompareRange(uint32_t address, uint32_t length, Ref<SharedBytes> wanted, uint32_t piece) {
    if (wanted) {
        m_progress.Queued(length);
    }
    return Post(FlashRequest::CreateComparison(address, length, std::move(wanted), piece));
}

// A length of 1 is the span DoErase hands to SelectChipSelectOf, so the address alone picks the
// chip select.
Ref<FlashRequest> CFlashTask::EraseSector(uint32_t address) {
    return Post(FlashRequest::Create(FlashRequest::fmEraseSector, address, 1));
}

Ref<FlashRequest> CFlashTask::EraseChipSelect(uint32_t windowBase) {
    return Post(FlashRequest::Create(FlashRequest::fmEraseChipSelect, windowBase, 1));
}

// BeginTransfer sets the reading direction and mode and maps the cartridge address to chipOffset.
// The comparison runs only when that succeeded.
int32_t CFlashTask::DoCompareRange(FlashRequest& request) {
    EngineLog::Debug("CFlashTask::DoCompareRange adr=%0x, len=%0x", request.address(), request.length());
    const Ref<SharedBytes>& wanted = request.data();
    uint32_t chipOffset = 0;
    int32_t status = BeginTransfer(request, DataReading, podlink::kModeReading, chipOffset);
    RangeComparison::Answer answer;
    if (status == Status::Success) {
        status = RangeComparison::Compare(m_linker, chipOffset, request.length(), wanted, request.piece(), answer);
    }
    // The answer is stored even when BeginTransfer failed; it is then whatever the
    // default-constructed Answer holds.
    request.SetAnswer(answer);
    // Only a comparison with wanted bytes was counted when it was queued.
    if (wanted) {
        EndTransfer(request);
    }
    return status;
}

// Busy state, writing direction and erasing mode are sent before the chip select is chosen, so
// they are sent even when the address fits no window. A chip-select erase ignores chipOffset and
// erases the chip just selected.
int32_t CFlashTask::DoErase(FlashRequest& request) {
    const bool wholeChip = request.type() == FlashRequest::fmEraseChipSelect;
    EngineLog::Debug("CFlashTask::DoErase%s adr=%0x", wholeChip ? "ChipSelect" : "Sector", request.address());
    SendLinkState(LinkBusy);
    SendDataDir(DataWriting);
    SetMode(podlink::kModeErasing);
    uint32_t chipOffset = 0;
    int32_t status = SelectChipSelectOf(request.address(), request.length(), chipOffset);
    if (status == Status::Success) {
        status = wholeChip ? m_linker.EraseChip() : m_linker.EraseSector(chipOffset);
    }
    return status;
}
