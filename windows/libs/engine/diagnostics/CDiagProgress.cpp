/*
 * Estimates how far a list of diagnostic tests has got: a percentage from completed steps plus a
 * minor count within the current step, and seconds left from times learned in earlier runs. Reset
 * starts a run. LoadTargets then reads, under a prefix built from the chip's ids and the linker
 * type, the cumulative elapsed time at the end of each test, and CompleteStep records the measured
 * elapsed time of each step. SecondsLeft scales the remaining target time by a ratio that slowly
 * follows the actual pace against the learned one. A run that passed every test stores its
 * measured times under the same prefix, on the next Reset or on destruction.
 */
#include "engine/diagnostics/CDiagProgress.h"

#include "engine/core/EngineLog.h"
#include "engine/station/FlashDescriptor.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/threads/Clock.h"

#include <algorithm>
#include <cstdio>

namespace {

// The longest alias name read from the settings.
constexpr unsigned long kAliasLength = 100;

// The long list keeps its times under keys with an extra "x-", so the two lists never share them.
const char* Infix(bool longList) {
    return longList ? "x-" : "";
}

// One key per test index, with three digits: prefix "diags-01-7e-4" and index 3 give
// "diags-01-7e-4-003".
std::string TimeKey(const std::string& prefix, size_t index) {
    char key[160];
    std::snprintf(key, sizeof key, "%s-%03zu", prefix.c_str(), index);
    return key;
}

} // namespace

CDiagProgress::CDiagProgress(Clock& clock) : m_clock(clock), m_startMs(clock.NowMs()) {}

CDiagProgress::~CDiagProgress() {
    SaveMeasured();
}

// The previous run is saved first, before its prefix, steps and measurements are cleared; a
// negative count becomes an empty list.
void CDiagProgress::Reset(bool shortList, int count, int loops, bool learn) {
    SaveMeasured();
    m_startMs = m_clock.NowMs();
    m_ratio = 1.0;
    m_lastRatioUpdate = 0;
    m_loops = loops;
    m_currentLoop = 1;
    m_count = std::max(count, 0);
    m_step = 0;
    m_minor = 0;
    m_minorTotal = 0;
    m_targets.assign(static_cast<size_t>(m_count), 0);
    m_measured.assign(static_cast<size_t>(m_count), 0);
    m_targetsLoaded = false;
    m_longList = !shortList;
    m_learn = learn;
    m_failed = false;
    m_prefix.clear();
    EngineLog::Message("DiagProgress reset: %d tests, loop %d of %d", m_count, m_currentLoop, m_loops);
}

// Two-digit hex ids, the sub-part ids only when the chip has them, then the low byte of the linker
// type. Manufacturer 0x01, part 0x7e and linker 4 give "diags-01-7e-4", and the long list gives
// "diags-x-01-7e-4".
std::string CDiagProgress::PrefixFor(const FlashDescriptor& descriptor, bool longList, int linkerType) {
    char prefix[96];
    int length = std::snprintf(prefix, sizeof prefix, "diags-%s%02x-%02x", Infix(longList),
                               descriptor.ids[kGetMfg].data, descriptor.ids[kGetPart].data);
    if (descriptor.idPresent[kGetSubPart1]) {
        length += std::snprintf(prefix + length, sizeof prefix - static_cast<size_t>(length), "-%02x-%02x",
                                descriptor.ids[kGetSubPart1].data, descriptor.ids[kGetSubPart2].data);
    }
    std::snprintf(prefix + length, sizeof prefix - static_cast<size_t>(length), "-%d", linkerType & 0xFF);
    return prefix;
}

// A chip without times of its own reads those its capacity's alias names.
std::string CDiagProgress::ReadingPrefix(const FlashDescriptor& descriptor, int linkerType) const {
    // The chip's own key for test 0 decides: if it exists, every time is read under the chip's own
    // prefix.
    long first = 0;
    if (config::main().getValue(TimeKey(m_prefix, 0).c_str(), first) == Status::Success) {
        return m_prefix;
    }
    char aliasKey[64];
    std::snprintf(aliasKey, sizeof aliasKey, "diags-%s%x", Infix(m_longList), descriptor.Capacity());
    char alias[kAliasLength + 1] = {};
    unsigned long size = sizeof alias;
    // size passes in the buffer size. If the alias is missing, the chip's own prefix is returned,
    // and loading then finds no times.
    if (config::main().getValue(aliasKey, alias, &size) != Status::Success) {
        return m_prefix;
    }
    char reading[kAliasLength + 16];
    std::snprintf(reading, sizeof reading, "%s-%d", alias, linkerType & 0xFF);
    return reading;
}

// m_prefix stays the chip's own even when times are read under an alias, so what this run learns
// is saved under the chip's prefix.
void CDiagProgress::LoadTargets(const FlashDescriptor& descriptor, int linkerType) {
    m_prefix = PrefixFor(descriptor, m_longList, linkerType);
    const std::string reading = ReadingPrefix(descriptor, linkerType);
    bool usable = !m_targets.empty();
    for (size_t index = 0; index < m_targets.size(); ++index) {
        long value = 0;
        const bool stored = config::main().getValue(TimeKey(reading, index).c_str(), value) == Status::Success;
        // A time that is missing, negative or earlier than the test before it
        // was not learned from a run: it would make the estimate jump or go
        // backwards. A test that took no measurable time (0 ms, a first test
        // on a fast station) is a time like any other.
        const uint64_t previous = index > 0 ? m_targets[index - 1] : 0;
        if (!stored || value < 0 || static_cast<uint64_t>(value) < previous) {
            usable = false;
        }
        // A negative value is kept as 0, but the list is already marked unusable.
        m_targets[index] = value > 0 ? static_cast<uint64_t>(value) : 0;
    }
    // An empty list is never usable, so SecondsLeft then answers -1.
    m_targetsLoaded = usable;
    if (!usable) {
        EngineLog::Message("DiagProgress: no learned times under %s", reading.c_str());
    }
}

// step counts completed tests from 1, and its elapsed time since Reset lands at index step - 1. A
// step outside 1..count still moves m_step but measures nothing.
void CDiagProgress::CompleteStep(int step) {
    if (step >= 1 && step <= static_cast<int>(m_measured.size())) {
        m_measured[static_cast<size_t>(step - 1)] = Elapsed();
    }
    m_minor = 0;
    m_minorTotal = 0;
    m_step = step;
    EngineLog::Message("DiagProgress %d", step);
}

void CDiagProgress::StepFailed() {
    m_failed = true;
}

void CDiagProgress::SetMinorTotal(uint64_t total) {
    m_minor = 0;
    m_minorTotal = total;
}

void CDiagProgress::SetMinor(uint64_t minor) {
    m_minor = std::min(minor, m_minorTotal);
}

// Whole steps, plus one step's share scaled by the minor fraction: step 1 of 4 with 50 of 100
// minor gives 25 + 25 * 0.5 = 37.5, reported as 37.
int CDiagProgress::Percent() const {
    if (m_count <= 0) {
        return 0;
    }
    double percent = 100.0 * m_step / m_count;
    if (m_minorTotal > 0) {
        percent +=
            static_cast<double>(100 / m_count) * static_cast<double>(m_minor) / static_cast<double>(m_minorTotal);
    }
    return std::clamp(static_cast<int>(percent), 0, 100);
}

// A clock at or before the start gives 0 instead of wrapping around.
uint64_t CDiagProgress::Elapsed() const {
    const uint64_t now = m_clock.NowMs();
    return now > m_startMs ? now - m_startMs : 0;
}

// Reached only with m_step at least 1 and targets loaded. It interpolates from the target at the
// end of the completed step toward the next one: targets {1000, 3000, 6000} at step 1 with 50 of
// 100 minor give 2000 ms.
double CDiagProgress::TargetElapsed() const {
    if (m_step >= m_count) {
        return static_cast<double>(m_targets.back());
    }
    const double before = static_cast<double>(m_targets[static_cast<size_t>(m_step - 1)]);
    if (m_minorTotal == 0) {
        return before;
    }
    const double after = static_cast<double>(m_targets[static_cast<size_t>(m_step)]);
    return before + (after - before) * static_cast<double>(m_minor) / static_cast<double>(m_minorTotal);
}

int CDiagProgress::SecondsLeft() {
    if (!m_targetsLoaded || m_step <= 0 || m_targets.empty()) {
        return -1;
    }
    const double targetElapsed = TargetElapsed();
    const double totalTarget = static_cast<double>(m_targets.back());
    const uint64_t elapsed = Elapsed();
    // The pace is judged only once there is something to judge it by, and
    // moves slowly: faster after the first ten seconds.
    if (elapsed - m_lastRatioUpdate > kRatioInterval && elapsed > kRatioStart && targetElapsed > kRatioStart) {
        // Moves the ratio a fraction k toward the observed elapsed / targetElapsed: ratio 1.0,
        // elapsed 20000, target 10000 and k 0.075 give 1.075.
        m_lastRatioUpdate = elapsed;
        const double k = elapsed <= kRatioSettled ? 0.03 : 0.075;
        m_ratio += k * (static_cast<double>(elapsed) / targetElapsed - m_ratio);
    }
    // Continuing the interpolation example, 6000 - 2000 = 4000 ms at ratio 1.0 gives 4 seconds; a
    // negative remainder gives 0.
    const double targetLeft = totalTarget - targetElapsed;
    const int left = std::max(0, static_cast<int>(targetLeft * m_ratio / 1000.0));
    // Logged only while the minor count is zero, so the minor updates within a step do not each
    // log a line.
    if (m_minor == 0) {
        EngineLog::Message(
            "progress ratio=%03d\tleft=%03d\telapsed=%06d\ttargetElapsed=%06d\ttargetLeft=%06d\tm_currentStep=%02d\t"
            "m_minor=%03d",
            static_cast<int>(m_ratio * 100), left, static_cast<int>(elapsed), static_cast<int>(targetElapsed),
            static_cast<int>(targetLeft), m_step, 0);
    }
    return left;
}

// Only a list that ran to its end with every test passed teaches times: a
// failed or cut-short list says nothing about how long a healthy one takes.
void CDiagProgress::SaveMeasured() {
    // m_prefix is empty until LoadTargets runs, and m_step must equal the test count, meaning the
    // last test was completed.
    if (!m_learn || m_failed || m_prefix.empty() || m_measured.empty() ||
        m_step != static_cast<int>(m_measured.size())) {
        return;
    }
    for (size_t index = 0; index < m_measured.size(); ++index) {
        config::main().setValue(TimeKey(m_prefix, index).c_str(), static_cast<long>(m_measured[index]));
    }
    config::main().Save();
    // Reset turns learning back on only if its caller asks, so the destructor does not write the
    // same times again.
    m_learn = false; // stored once
}
