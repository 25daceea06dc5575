#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"

#include <cstdint>

class CartridgeServices;
class ZPKRecord;

// Keeps back what a downloaded image puts into the cartridge's information
// block window (RIB::kWindowAddress, RIB::kWindowSize) until the whole image
// has arrived and every other byte of it is written: a session cut short
// then never leaves a cartridge that looks complete, and after a failure the
// window is simply never written.
//
// The window's bytes are collected in one window-sized buffer (a later
// record over the same bytes wins), so holding back costs 32 KiB however the
// image is cut into records. Used on the session thread.
class QV_ENGINE_API InformationBlockHold {
public:
    // Writes the parts of the record outside the window (WriteBlock) and
    // keeps the part inside it. 110, or the failure of a write.
    int pass(ZPKRecord& record, CartridgeServices& services);
    // Writes what was kept (nothing when no record touched the window).
    int writeHeld(CartridgeServices& services);

private:
    Ref<SharedBytes> m_window;
};
