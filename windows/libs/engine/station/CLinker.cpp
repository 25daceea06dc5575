#include "engine/station/CLinker.h"

// Making and closing the linker, and the helpers its parts share; the parts
// are CLinkerSearch.cpp, CLinkerChipSelects.cpp, CLinkerTransfers.cpp and
// CLinkerErasing.cpp.

#include "engine/core/EngineLog.h"

#include "podlink/LinkerTypes.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/log/CLogger.h"

CLinker::CLinker(CLogger* logger) : CLinker(logger, &LinkerDLLBase::Create) {}

CLinker::CLinker(CLogger* logger, DeviceFactory factory) : m_logger(logger), m_factory(std::move(factory)) {
    EngineLog::Debug("CLinker constructor");
}

CLinker::~CLinker() {
    Release();
}

bool CLinker::Accepted(int32_t status) {
    return status == Status::Success || status == Status::NotSupported;
}

long CLinker::SettingOrZero(const char* key) {
    long value = 0;
    if (config::main().getValue(key, value) != Status::Success) {
        value = 0;
    }
    return value;
}

bool CLinker::QuitSignalled() const {
    return m_logger != nullptr && m_logger->LinkerSignal().IsSignalled(0);
}

void CLinker::Close(KeepCartridge keep) {
    if (keep == KeepCartridge::No && HasDevice()) {
        CommSetRxTimeout(2000);
    }
    if (!m_open) {
        return;
    }
    if (m_descriptor && keep == KeepCartridge::No && !QuitSignalled()) {
        LinkReset();
        LinkSetMode(podlink::kModeIdle);
        LinkSetCartPower(0);
    }
    CommClose();
}
