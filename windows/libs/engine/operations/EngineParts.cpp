#include "engine/core/EngineParts.h"

#include "engine/images/HelpPackage.h"
#include "engine/images/ZPKRecordSource.h"
#include "engine/operations/CEngineTask.h"
#include "engine/operations/WorkerFactory.h"
#include "engine/update/VersionCheck.h"

#include "utils/files/SystemInfo.h"

#include <memory>

// The one place that knows every layer of the engine: the cartridge layer's
// task gets the content layer's workers, version check and image reader.
namespace EngineParts {

Ref<EngineTask> MakeTask(Ref<EngineReporter> callback, Clock& clock) {
    CEngineTask* task = new CEngineTask(callback, clock);
    // One check for the session start, diagnostics and the web update, so
    // that a check which found nothing to do is not repeated in this run.
    auto versionCheck = std::make_shared<VersionCheck>(clock, GetEngineVersion());
    task->SetVersionCheck(
        [versionCheck](EngineReporter& taskCallback, bool force, const std::function<bool()>& stopRequested) {
            return versionCheck->checkVersion(taskCallback, force, stopRequested);
        });
    task->SetWorkerFactory(std::make_unique<WorkerFactory>(std::move(callback), *task, clock, versionCheck));
    task->SetImageRecordSource(std::make_shared<ZPKRecordSource>());
    return Ref<EngineTask>::Adopt(task);
}

int UnpackHelp(FileLocation* out) {
    return HelpPackage::unpack(HelpPackage::defaultLocation(), out);
}

} // namespace EngineParts
