/*
 * Turns byte counts and erase progress into percentage and seconds-left reports sent through the
 * reporter as Progress phase 0. The owner calls Begin before each operation and may later move the
 * end with SetTotal or UseQueuedTotal. Posters add to the queued count and the flash thread adds
 * to the done count; both counts are atomic. The estimators are touched only under m_lock, and the
 * reporter is always called after the lock is released.
 */
#include "engine/flash/TransferProgress.h"

TransferProgress::TransferProgress(Ref<EngineReporter> callback, Clock& clock)
    : m_callback(std::move(callback)), m_estimator(clock), m_timeLeft(clock) {}

void TransferProgress::Begin(uint64_t expected) {
    // Each counter is cleared while the lock is held, so a concurrent Report sees the new range
    // together with m_bytesDone back at 0.
    std::lock_guard<std::mutex> guard(m_lock);
    m_estimator.SetRange(0, static_cast<double>(expected));
    m_timeLeft.Begin(expected);
    m_bytesDone = 0;
    m_bytesQueued = 0;
    m_firstAddress = 0;
    m_counting = true;
}

void TransferProgress::SetSupply(TimeLeftEstimate::Supply supply) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_timeLeft.SetSupply(std::move(supply));
}

void TransferProgress::Stop() {
    // The counts keep their values. Later Queued and Done calls leave them alone, but Done still
    // reports.
    m_counting = false;
}

void TransferProgress::SetTotal(uint64_t total) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_estimator.SetRange(0, static_cast<double>(total));
        m_timeLeft.SetTotal(total);
    }
    // This runs after the lock is released because Report takes the same non-recursive std::mutex,
    // and locking it twice on one thread would deadlock.
    Report();
}

void TransferProgress::UseQueuedTotal() {
    if (m_counting) {
        SetTotal(m_bytesQueued);
    }
}

void TransferProgress::Queued(uint32_t length) {
    if (m_counting) {
        m_bytesQueued += length;
    }
}

void TransferProgress::Restart() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_estimator.Reset();
}

void TransferProgress::Starting(uint32_t address) {
    uint32_t none = 0;
    // The exchange succeeds only while the value is 0, so only the first transfer after Begin is
    // recorded. A start at address 0 leaves it open to the next one.
    m_firstAddress.compare_exchange_strong(none, address);
}

void TransferProgress::Done(uint32_t length) {
    if (m_counting) {
        m_bytesDone += length;
    }
    Report();
}

// The erase fills the first 5 percent of the operation's progress; the
// transfer after it the rest. A download that goes on meanwhile is timed.
void TransferProgress::Erasing(double fraction) {
    double percent = 0;
    int seconds = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The erase's 0 to 1 becomes a phase of 0 to 5; for example, a fraction of 0.4 gives 2.0.
        m_estimator.SetPhase(fraction * 5);
        percent = m_estimator.Percent();
        seconds = m_timeLeft.SecondsLeft();
    }
    m_callback->Progress(0, static_cast<int>(percent), seconds);
}

void TransferProgress::Report() {
    int percent = 0;
    int seconds = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_estimator.SetCurrent(static_cast<double>(m_bytesDone));
        m_timeLeft.Done(m_bytesDone);
        percent = static_cast<int>(m_estimator.Percent());
        // The cast truncates, so an estimate of 0.9 reports nothing. No update goes out until the
        // first whole percent.
        if (percent != 0) {
            seconds = m_timeLeft.SecondsLeft();
        }
    }
    if (percent != 0) {
        m_callback->Progress(0, percent, seconds);
    }
}
