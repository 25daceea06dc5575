#pragma once

#include "engine/core/EngineExport.h"
#include "engine/flash/ChangeOnlyWriter.h"
#include "engine/flash/QueuedSectorStation.h"

class CartridgeServices;
class ZPKRecord;

// Where a worker puts content onto the cartridge, once the user agreed:
// by what changed (ChangeOnlyWriter) when the run allows it
// ("change-only-write") and the station can, else onto the cartridge erased
// whole, every record through the engine's write path as it comes.
//
// Used on the worker's thread.
class QV_ENGINE_API ContentWriter {
public:
    explicit ContentWriter(CartridgeServices& services);

    // Looks at the cartridge, or queues its erase. 110, or the failure.
    int Begin();
    // Whether the write goes by what changed.
    bool ChangeOnly() const { return m_changeOnly; }
    // A record of the content. 110, or the failure that ends the write (115
    // for a record whose bytes are not what its header says).
    int Write(ZPKRecord& record);
    // What a change-only write does at the end (see ChangeOnlyWriter::Finish);
    // nothing for a full one. The caller's Flush follows.
    int Finish();

private:
    CartridgeServices& m_services;
    QueuedSectorStation m_station;
    ChangeOnlyWriter m_changes;
    bool m_changeOnly = false;
};
