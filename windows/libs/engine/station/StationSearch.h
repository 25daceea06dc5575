#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class CLogger;
class CMREvent;
class CThreadingObject;
class EngineReporter;
class LinkerDLLBase;
class StationDevice;

// Finds the station and opens its device: USB first, then the serial kinds,
// starting with the one the "Linker" setting remembers. A serial line is
// found where "CommPort" and the baud keys suggest and tested with an echo
// before it is trusted; where it was found is remembered.
//
// Used on the thread that owns the linker.
class StationSearch {
public:
    // Makes the device of a linker type (podlink::LinkerKind); null for any
    // other type. LinkerDLLBase::Create is the real one.
    using DeviceFactory = std::function<std::unique_ptr<LinkerDLLBase>(int linkerType, CLogger* logger)>;

    StationSearch(StationDevice& device, CLogger* logger, DeviceFactory factory);

    // The whole search. task is the calling thread (a shutdown request ends
    // the search with 240); callback receives the progress texts (may be
    // null). 110 with the device held, 220 no station, 216 no station but a
    // station on USB or a serial port the user may not open (the status
    // subject names every one refused), 217 no station but one on USB that
    // another program holds, 240.
    int32_t Search(CThreadingObject* task, EngineReporter* callback);
    // One attempt on one linker type; any device held before is released.
    int32_t TryLinker(int type);
    // Every device made from now on gives up its waits for the station at
    // once, with 240, when the event is signalled. The event must outlive
    // the devices.
    void AbandonWaitsOn(CMREvent* event) { m_abandonOn = event; }

private:
    int32_t SerialSetUp();
    int32_t StoreSerialSettings(int32_t port);
    int32_t EchoTest();

    StationDevice& m_device;
    CLogger* m_logger;
    DeviceFactory m_factory;
    CMREvent* m_abandonOn = nullptr;
};
