#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineWorker.h"

#include <memory>

class VersionCheck;

// The web update ("WebUpdater", run mode 11): the version check, forced. It
// ends with the check's real result: 110 when the check ran and every file
// of the version's manifest is current, otherwise why not.
class QV_ENGINE_API WebUpdater : public EngineWorker {
public:
    WebUpdater(Ref<EngineReporter> callback, std::shared_ptr<VersionCheck> check);
    ~WebUpdater() override;

protected:
    int body() override;

private:
    std::shared_ptr<VersionCheck> m_check;
};
