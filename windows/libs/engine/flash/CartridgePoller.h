#pragma once

#include "engine/core/EngineExport.h"

#include "utils/errors/Status.h"

#include <cstdint>

class CLinker;

// The cartridge check ("Poll Task" in its messages): is the cartridge still in
// the station, and powered well enough to be written? It runs on the flash
// task's thread, which keeps its outcome: while the no-cartridge flag is set,
// later requests fail with the poll error without touching the station.
class QV_ENGINE_API CartridgePoller {
public:
    // One check: 110 (also when the station is not open, which changes
    // nothing), or 240 when the query was abandoned, 161, 162 or 163: each of
    // these four sets the no-cartridge flag.
    int32_t Check(CLinker& linker);
    // Cleared at the start of every check and when the station is opened.
    void Clear();

    bool NoCartridge() const { return m_noCartridge; }
    int32_t PollError() const { return m_pollError; }

private:
    int32_t Fail(int32_t code, const char* message);

    bool m_noCartridge = false;
    int32_t m_pollError = Status::Success;
};
