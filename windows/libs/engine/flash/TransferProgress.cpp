#include "engine/flash/TransferProgress.h"

TransferProgress::TransferProgress(Ref<EngineReporter> callback, Clock& clock)
    : m_callback(std::move(callback)), m_estimator(clock) {}

void TransferProgress::Begin(uint64_t expected) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_estimator.SetRange(0, static_cast<double>(expected));
    m_bytesDone = 0;
    m_bytesQueued = 0;
    m_firstAddress = 0;
    m_counting = true;
}

void TransferProgress::Stop() {
    m_counting = false;
}

void TransferProgress::SetTotal(uint64_t total) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_estimator.SetRange(0, static_cast<double>(total));
    }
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
    m_firstAddress.compare_exchange_strong(none, address);
}

void TransferProgress::Done(uint32_t length) {
    if (m_counting) {
        m_bytesDone += length;
    }
    Report();
}

// The erase fills the first 5 percent of the operation's progress; the
// transfer after it the rest.
void TransferProgress::Erasing(double fraction, int secondsLeft) {
    double percent = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_estimator.SetPhase(fraction * 5);
        percent = m_estimator.Percent();
    }
    m_callback->Progress(0, static_cast<int>(percent), secondsLeft);
}

void TransferProgress::Report() {
    int percent = 0;
    int seconds = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_estimator.SetCurrent(static_cast<double>(m_bytesDone));
        percent = static_cast<int>(m_estimator.Percent());
        if (percent != 0) {
            seconds = m_estimator.SecondsLeft();
        }
    }
    if (percent != 0) {
        m_callback->Progress(0, percent, seconds);
    }
}
