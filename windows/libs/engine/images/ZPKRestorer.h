#pragma once

#include "engine/images/CartridgeWorker.h"

// Writes an image file onto the cartridge in the station ("ZPKRestorer"):
// the station is opened, the cartridge checked and erased (after the user
// agreed, when it holds content), and every record of the image written at
// its address, in file order.
//
// The records go to the engine's write path, which leaves out runs of 32 or
// more erased bytes (the chips are erased already) and queues the rest
// without waiting; a check point at the end collects the first failure.
class QV_ENGINE_API ZPKRestorer : public CartridgeWorker {
public:
    ZPKRestorer(EngineReporter& callback, CartridgeServices& services);

protected:
    int body() override;

private:
    void showWhatIsWritten(const std::string& description);
};
