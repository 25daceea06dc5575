#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/flash/RangeComparison.h"

#include "utils/threads/Semaphore.h"

#include <atomic>
#include <cstdint>
#include <string>

// One piece of work for the flash task, shared by the thread that posts it
// and the flash task's thread: each holds a reference, and the last release
// frees it.
//
// The poster fills it in before posting and reads it only after Wait; the
// flash task completes every request it takes, so every Wait ends (at the
// latest when the station's time-outs run out, or with 240 when the task is
// stopped).
class QV_ENGINE_API FlashRequest : public RefCounted {
public:
    enum Type : int32_t {
        fmInit = 0,
        fmShutdown = 1,
        fmEraseChip = 2,
        fmRead = 3,
        fmWrite = 4,
        fmTaskQuit = 5,
        fmCheckPoint = 6,
        fmProgressText = 7,
        // A range compared with the bytes wanted there by the station's
        // checks; a sector erased; a chip select's chip erased whole.
        fmCompareRange = 8,
        fmEraseSector = 9,
        fmEraseChipSelect = 10,
    };
    // The result of a request not completed yet.
    static constexpr int32_t kPending = -1;

    static Ref<FlashRequest> Create(Type type, uint32_t address = 0, uint32_t length = 0,
                                    Ref<SharedBytes> data = Ref<SharedBytes>());
    // fmCompareRange of length bytes at the address with the wanted bytes
    // (none: whether the range is erased), in pieces of piece bytes.
    static Ref<FlashRequest> CreateComparison(uint32_t address, uint32_t length, Ref<SharedBytes> wanted,
                                              uint32_t piece);

    Type type() const { return m_type; }
    uint32_t address() const { return m_address; }
    uint32_t length() const { return m_length; }
    // The buffer to fill (fmRead), the data to write (fmWrite) or the text
    // with its terminating zero (fmProgressText); released at completion.
    const Ref<SharedBytes>& data() const { return m_data; }

    // Waits until the request is completed (on any thread, any number of
    // times) and returns its result.
    int32_t Wait();
    // Waits at most timeoutMs; true once the request is completed.
    bool WaitFor(unsigned long timeoutMs);
    // The result; kPending before completion.
    int32_t result() const { return m_result; }
    // fmCompareRange: the size of its pieces, and the station's answer (set by
    // the flash task before it completes the request; read after Wait).
    uint32_t piece() const { return m_piece; }
    const RangeComparison::Answer& answer() const { return m_answer; }
    void SetAnswer(const RangeComparison::Answer& answer) { m_answer = answer; }

    // Called once, by the flash task (or by the poster when the task is
    // stopping): stores the result, drops the buffer and wakes the waiter.
    void Complete(int32_t result);

private:
    FlashRequest(Type type, uint32_t address, uint32_t length, Ref<SharedBytes> data);

    const Type m_type;
    const uint32_t m_address;
    const uint32_t m_length;
    Ref<SharedBytes> m_data;
    uint32_t m_piece = 0;
    RangeComparison::Answer m_answer;
    Semaphore m_done;
    std::atomic<int32_t> m_result{kPending};
};
