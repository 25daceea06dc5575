#include "engine/content/CartridgeWorker.h"

#include "engine/cartridge/CEngineTask.h"
#include "engine/content/ZPKReader.h"

#include "utils/errors/Status.h"

// GCC 12 guesses that the task's reference count might drop to zero here,
// guesses further that the object is a bare RefCounted, and then warns that
// the RefCounted part of a task does not start the task's allocation. Neither
// guess holds (the engine keeps the task alive while it makes workers), so
// the warning is silenced for this constructor alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
CartridgeWorker::CartridgeWorker(const char* threadName, EngineCallback& callback, CEngineTask& engineTask)
    : EngineWorker(threadName, Ref<EngineCallback>(&callback), Ref<CEngineTask>(&engineTask)) {}
#pragma GCC diagnostic pop

int CartridgeWorker::openImageAndCartridge(ZPKReader& reader, CartridgeStatus& status) {
    int result = reader.open(file());
    return result == Status::Success ? openCartridge(status) : result;
}

int CartridgeWorker::openCartridge(CartridgeStatus& status) {
    engineTask().QueueProgressText("progress-text-linker", true);
    int result = engineTask().OpenLinker();
    if (result != Status::Success)
        return result;
    engineTask().QueueProgressText("progress-text-statuscheck", true);
    return engineTask().GetCartridgeStatus(status);
}
