/*
 * Opens the image file and then the station through CartridgeServices, queuing a progress text
 * before each station step. Any failing step returns its status at once, so the cartridge status
 * is read only after the linker has opened.
 */
#include "engine/images/CartridgeWorker.h"

#include "engine/images/ZPKReader.h"

#include "utils/errors/Status.h"

CartridgeWorker::CartridgeWorker(const char* threadName, EngineReporter& callback, CartridgeServices& services)
    : EngineWorker(threadName, Ref<EngineReporter>(&callback)), m_services(services) {}

int CartridgeWorker::openImageAndCartridge(ZPKReader& reader, CartridgeStatus& status) {
    int result = reader.open(file());
    return result == Status::Success ? openCartridge(status) : result;
}

int CartridgeWorker::openCartridge(CartridgeStatus& status) {
    services().QueueProgressText("progress-text-linker", true);
    int result = services().OpenLinker();
    if (result != Status::Success)
        return result;
    services().QueueProgressText("progress-text-statuscheck", true);
    return services().GetCartridgeStatus(status);
}
