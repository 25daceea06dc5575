#include "utils/http/TransferLimit.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/threads/Clock.h"

namespace {

constexpr uint64_t kMsPerSecond = 1000;
// The rate is looked at in steps of a tenth of its window, so that what is
// kept stays small however long the body takes.
constexpr uint64_t kStepsPerWindow = 10;

uint64_t setting(const char* key, uint64_t fallback) {
    long value = 0;
    if (config::main().getValue(key, value) != Status::Success || value < 0)
        return fallback;
    return static_cast<uint64_t>(value);
}

} // namespace

TransferLimit::TransferLimit(Clock& clock) : m_clock(clock) {}

void TransferLimit::SetDeadline(uint64_t seconds) {
    m_deadlineSeconds = seconds;
    m_deadlineMs = seconds == 0 ? 0 : m_clock.NowMs() + seconds * kMsPerSecond;
}

void TransferLimit::SetMinimumRate(Rate rate) {
    m_rate = rate;
    if (m_rate.windowSeconds == 0)
        m_rate.windowSeconds = 1;
}

TransferLimit::Rate TransferLimit::ConfiguredRate() {
    return {setting("minimum-download-rate", kDefaultRate.bytesPerSecond),
            setting("minimum-download-rate-window", kDefaultRate.windowSeconds)};
}

void TransferLimit::RequestBegins() {
    m_samples.clear();
    m_reason.clear();
}

bool TransferLimit::Exceeded(uint64_t bodyBytes) {
    if (Tripped())
        return true;
    const uint64_t now = m_clock.NowMs();
    if (m_deadlineMs != 0 && now >= m_deadlineMs) {
        m_reason = "not all there within " + std::to_string(m_deadlineSeconds) + " s";
        return true;
    }
    if (m_rate.bytesPerSecond == 0 || bodyBytes == 0 || !TooSlow(now, bodyBytes))
        return false;
    m_reason = "less than " + std::to_string(m_rate.bytesPerSecond) + " bytes a second over " +
               std::to_string(m_rate.windowSeconds) + " s";
    return true;
}

// The bytes of the last window are those since the newest moment kept that
// lies a whole window back: a body that has not run a window yet is never
// too slow.
bool TransferLimit::TooSlow(uint64_t now, uint64_t bodyBytes) {
    const uint64_t windowMs = m_rate.windowSeconds * kMsPerSecond;
    if (m_samples.empty() || now >= m_samples.back().ms + windowMs / kStepsPerWindow)
        m_samples.push_back({now, bodyBytes});
    if (now < m_samples.front().ms + windowMs)
        return false;
    while (m_samples.size() > 1 && now >= m_samples[1].ms + windowMs)
        m_samples.pop_front();
    const uint64_t spanMs = now - m_samples.front().ms;
    const uint64_t received = bodyBytes - m_samples.front().bytes;
    return received * kMsPerSecond < m_rate.bytesPerSecond * spanMs;
}
