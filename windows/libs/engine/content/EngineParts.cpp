#include "engine/core/EngineParts.h"

#include "engine/cartridge/CEngineTask.h"
#include "engine/content/HelpPackage.h"
#include "engine/content/WorkerFactory.h"
#include "engine/content/ZPKRecordSource.h"

#include <memory>

// The one place that knows every layer of the engine: the cartridge layer's
// task gets the content layer's workers and image reader.
namespace EngineParts {

Ref<EngineTask> MakeTask(Ref<EngineCallback> callback, Clock& clock) {
    CEngineTask* task = new CEngineTask(callback, clock);
    task->SetWorkerFactory(std::make_unique<WorkerFactory>(std::move(callback), *task, clock));
    task->SetImageRecordSource(std::make_shared<ZPKRecordSource>());
    return Ref<EngineTask>::Adopt(task);
}

int UnpackHelp(FileLocation* out) {
    return HelpPackage::unpack(HelpPackage::defaultLocation(), out);
}

} // namespace EngineParts
