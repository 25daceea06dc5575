#include "engine/flash/CartridgePoller.h"

#include "engine/core/EngineLog.h"
#include "engine/station/CLinker.h"

#include "utils/errors/Status.h"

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

// The check gives up quickly: a station that does not answer at once is as
// good as gone, and the request that follows should not wait for retries.
int32_t CartridgePoller::Check(CLinker& linker) {
    if (!linker.IsOpen()) {
        return Status::Success;
    }
    EngineLog::Message("Poller");
    Clear();
    const CartridgePresence presence = linker.Presence(CLinker::Attempts::One);
    if (presence.status == Status::Stopped) {
        m_noCartridge = true;
        m_pollError = presence.status;
        return presence.status;
    }
    // An empty slot wins over a failed query.
    if (!presence.present) {
        return Fail(Status::CartridgeRemoved, "Poll Task has detected no Cartridge present!");
    }
    if (!CLinker::Accepted(presence.status)) {
        return Fail(Status::CartridgeCheckNoAnswer, "Poll Task - no response to Cartridge detect!");
    }
    const PowerReading power = linker.MeasurePower(CLinker::Attempts::One);
    if (power.status == Status::NotSupported) {
        return Status::Success;
    }
    if (power.status != Status::Success) {
        EngineLog::Message("Poll Task was unable to successfully call LinkMeasurePower()!");
        return Status::Success;
    }
    if (power.Low()) {
        return Fail(Status::LowPower, "Low power detected!");
    }
    return Status::Success;
}
