#include "engine/flash/CartridgePoller.h"

#include "engine/core/EngineLog.h"
#include "engine/station/CLinker.h"

#include "podlink/LinkerTypes.h"

#include "utils/errors/Status.h"

namespace {

// The check gives up quickly: a station that does not answer at once is as
// good as gone, and the request that follows should not wait for retries.
class QuickRetries {
public:
    explicit QuickRetries(CLinker& linker) : m_linker(linker) { m_linker.CommSetTxRetryCount(1); }
    ~QuickRetries() { m_linker.CommSetTxRetryCount(4); }
    QuickRetries(const QuickRetries&) = delete;
    QuickRetries& operator=(const QuickRetries&) = delete;

private:
    CLinker& m_linker;
};

} // namespace

void CartridgePoller::Clear() {
    m_noCartridge = false;
    m_pollError = Status::Success;
}

int32_t CartridgePoller::Fail(int32_t code, const char* message) {
    EngineLog::Message("%s", message);
    m_noCartridge = true;
    m_pollError = code;
    return code;
}

int32_t CartridgePoller::Check(CLinker& linker) {
    if (!linker.IsOpen()) {
        return Status::Success;
    }
    EngineLog::Message("Poller");
    Clear();
    uint8_t present = 1;
    int32_t status;
    {
        QuickRetries quick(linker);
        status = linker.LinkGetPresence(&present);
    }
    if (status == Status::Stopped) {
        m_noCartridge = true;
        m_pollError = status;
        return status;
    }
    // An empty slot wins over a failed query.
    if (present == 0) {
        return Fail(Status::CartridgeRemoved, "Poll Task has detected no Cartridge present!");
    }
    if (status != Status::Success && status != Status::NotSupported) {
        return Fail(Status::CartridgeCheckNoAnswer, "Poll Task - no response to Cartridge detect!");
    }
    uint8_t current = 0;
    uint8_t worstEver = 0;
    uint8_t threshold = 0;
    uint8_t state = 0;
    {
        QuickRetries quick(linker);
        status = linker.LinkMeasurePower(0, &current, &worstEver, &threshold, &state);
    }
    if (status == Status::NotSupported) {
        return Status::Success;
    }
    if (status != Status::Success) {
        EngineLog::Message("Poll Task was unable to successfully call LinkMeasurePower()!");
        return Status::Success;
    }
    if (current >= threshold || state == 0xFF) {
        return Fail(Status::LowPower, "Low power detected!");
    }
    return Status::Success;
}
