#pragma once

#include "engine/core/EngineWorker.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/station/CartridgeLayout.h"

class ZPKReader;

// An engine worker that works on the cartridge in the station (restore,
// save, verify): every such operation begins by opening the station and
// asking what cartridge is in it.
class QV_ENGINE_API CartridgeWorker : public EngineWorker {
public:
    CartridgeWorker(const char* threadName, EngineReporter& callback, CartridgeServices& services);

protected:
    CartridgeServices& services() { return m_services; }

    // Opens the image file, then the station (see openCartridge). 110, or
    // the failure that ends the operation.
    int openImageAndCartridge(ZPKReader& reader, CartridgeStatus& status);
    // Opens the station and reads the cartridge's size and identification,
    // telling the user what is going on. 110, or the failure that ends the
    // operation.
    int openCartridge(CartridgeStatus& status);
    // The cartridge's size in bytes.
    static uint64_t flashBytes(const CartridgeStatus& status) { return uint64_t(status.flashSizeKiB) * 1024; }

private:
    CartridgeServices& m_services;
};
