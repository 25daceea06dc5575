#pragma once

#include "utils/UtilsExport.h"

#include <atomic>
#include <cstdint>

// The time source of every timing rule (throttles, intervals, keep-alive,
// estimates, scripted pauses), so that tests can drive time instead of
// waiting for it.
class QV_UTILS_API Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a steady clock (not the time of day).
    virtual uint64_t NowMs() = 0;
    virtual void SleepMs(unsigned long milliseconds) = 0;
    // The calendar time in seconds since 1970, for dates kept in settings
    // (the last version check). The real clock's by default.
    virtual int64_t UnixTime();

    // The real clock.
    static Clock& System();
};

// A clock that moves only when told to: SleepMs returns at once and moves the
// time on by the amount asked for.
// Its calendar time moves with it, from a fixed date that SetUnixTime changes.
class QV_UTILS_API ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t startMs = 1000000) : m_now(startMs) {}
    uint64_t NowMs() override { return m_now; }
    void SleepMs(unsigned long milliseconds) override { m_now += milliseconds; }
    void Advance(uint64_t milliseconds) { m_now += milliseconds; }
    int64_t UnixTime() override { return m_unixBase + static_cast<int64_t>(m_now / 1000); }
    void SetUnixTime(int64_t seconds) { m_unixBase = seconds - static_cast<int64_t>(m_now / 1000); }

private:
    std::atomic<uint64_t> m_now;
    std::atomic<int64_t> m_unixBase{1700000000};
};
