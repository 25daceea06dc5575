#pragma once

#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"
#include "engine/flash/ProgressEstimator.h"
#include "engine/flash/TimeLeftEstimate.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class Clock;

// The byte progress of the flash task's work, told to the program as a
// percentage and the seconds left (Progress, phase 0). The owner starts the
// count and moves its end; posters count the bytes they queue; the flash
// thread counts the bytes it has done and the erase, which fills the first 5
// percent. The seconds left cover the whole work still to do (see
// TimeLeftEstimate): none are told during the erase, whose end says nothing
// about the writes after it. Any thread may call: the counters are atomic and
// the estimators are locked.
class QV_ENGINE_API TransferProgress {
public:
    TransferProgress(Ref<EngineReporter> callback, Clock& clock);

    // The owner's controls. Begin counts from 0 to expected bytes; Stop ends
    // the counting (a new open of the station); SetTotal moves the end and
    // reports; UseQueuedTotal moves it to the bytes queued so far, when
    // counting.
    void Begin(uint64_t expected);
    // The bytes to write arrive while the work goes on (a download): supply
    // tells how many have come. Begin forgets it; the owner clears it
    // (an empty supply) before what it reads goes away.
    void SetSupply(TimeLeftEstimate::Supply supply);
    void Stop();
    void SetTotal(uint64_t total);
    void UseQueuedTotal();

    // A poster queued a transfer of length bytes.
    void Queued(uint32_t length);
    // The flash thread: it starts afresh; a transfer at address begins; one
    // of length bytes is done (and reported); an erase is fraction (0 to 1)
    // done (what it has left is not the operation's time left).
    void Restart();
    void Starting(uint32_t address);
    void Done(uint32_t length);
    void Erasing(double fraction);

private:
    void Report();

    Ref<EngineReporter> m_callback;
    std::atomic<bool> m_counting{false};
    std::atomic<uint64_t> m_bytesDone{0};
    std::atomic<uint64_t> m_bytesQueued{0};
    // Where the operation's first transfer went (0 until then).
    std::atomic<uint32_t> m_firstAddress{0};
    std::mutex m_lock; // guards the estimators
    ProgressEstimator m_estimator;
    TimeLeftEstimate m_timeLeft;
};
