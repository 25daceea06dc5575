/*
 * Holds one flash task request and its completion: Complete stores the result and posts the
 * semaphore. Each wait takes that unit and puts it back, so completion stays visible to every
 * later wait.
 */
#include "engine/flash/FlashRequest.h"

namespace {

constexpr unsigned long kNoLimit = 0xFFFFFFFFul;

} // namespace

FlashRequest::FlashRequest(Type type, uint32_t address, uint32_t length, Ref<SharedBytes> data)
    : m_type(type), m_address(address), m_length(length), m_data(std::move(data)) {}

Ref<FlashRequest> FlashRequest::Create(Type type, uint32_t address, uint32_t length, Ref<SharedBytes> data) {
    return Ref<FlashRequest>::Adopt(new FlashRequest(type, address, length, std::move(data)));
}

Ref<FlashRequest> FlashRequest::CreateComparison(uint32_t address, uint32_t length, Ref<SharedBytes> wanted,
                                                 uint32_t piece) {
    Ref<FlashRequest> request = Create(fmCompareRange, address, length, std::move(wanted));
    request->m_piece = piece;
    return request;
}

void FlashRequest::Complete(int32_t result) {
    // The buffer is released before the result is published and the waiter woken.
    m_data.reset();
    m_result = result;
    m_done.Post();
}

int32_t FlashRequest::Wait() {
    // The unit taken is given back, so that a second wait returns as well.
    m_done.Wait(kNoLimit);
    m_done.Post();
    return m_result;
}

bool FlashRequest::WaitFor(unsigned long timeoutMs) {
    // On time-out the semaphore is left untouched and the result may still be kPending.
    if (!m_done.Wait(timeoutMs))
        return false;
    m_done.Post();
    return true;
}
