#pragma once

#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"

#include "utils/threads/CThreadingObject.h"

class Clock;

// Exercises the program without a station, a cartridge or a network: plays a
// fixed script of state changes, progress texts, a full progress run and one
// confirmation through the callback, with fixed pauses. It does not look at
// shutdown requests and does not end the program.
class CFakeEngine : public CThreadingObject {
public:
    CFakeEngine(Ref<EngineReporter> callback, Clock& clock);
    ~CFakeEngine() override;

    unsigned long Task(void* parameter) override;

private:
    Ref<EngineReporter> m_callback;
    Clock& m_clock;
};
