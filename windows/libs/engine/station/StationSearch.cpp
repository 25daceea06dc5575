/*
 * Finds a linker station by trying device kinds in turn and leaves the working one held by
 * StationDevice. Search calls TryLinker for USB, then for the kind stored under "Linker", then for
 * the remaining serial kinds, checking for shutdown between attempts and feeding each failure to
 * UnopenedStations, which picks the final status. TryLinker releases the previous device, makes a
 * new one through the factory and opens it; serial kinds then go through SerialSetUp, which
 * discovers the port, proves it with EchoTest and has StoreSerialSettings save the port and baud
 * and lengthen the time-outs.
 */
#include "engine/station/StationSearch.h"

#include "engine/core/EngineLog.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/LinkerType.h"
#include "engine/core/ProgressText.h"
#include "engine/station/StationDevice.h"
#include "engine/station/StationSettings.h"

#include "podlink/LinkerDLLBase.h"
#include "podlink/LinkerTypes.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/threads/CThreadingObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEchoLength = 1000;

// Only kKindSerialFirst uses "CommBaud2001"; every other type, USB included, maps to
// "CommBaud2002".
const char* BaudKey(int linkerType) {
    return linkerType == podlink::kKindSerialFirst ? "CommBaud2001" : "CommBaud2002";
}

void ShowProgressText(EngineReporter* callback, const std::string& text) {
    if (callback != nullptr) {
        callback->SetProgressText(text.c_str());
    }
}

bool ShutdownRequested(CThreadingObject* task) {
    return task != nullptr && task->ShutdownRequested();
}

// How a search that found no station ends: a station the user may not open
// (216) or one that another program holds (217) is worth saying rather than
// "no station" (220): it is most likely the station, and the user can do
// something about it. Each refusing try says what it refused (its status
// subject, which the next one replaces), so the subjects of all of them are
// kept and said together.
class UnopenedStations {
public:
    // After each try.
    void Note(int32_t status) {
        if (status == Status::SerialPortNotPermitted) {
            m_refused = true;
            const std::string subject = StatusSubject::Of(status);
            // A subject is kept only when it is non-empty and not already listed, so two refusals
            // naming the same port are reported once.
            if (!subject.empty() && std::find(m_subjects.begin(), m_subjects.end(), subject) == m_subjects.end()) {
                m_subjects.push_back(subject);
            }
        }
        // Once seen, in-use stays set: a later NoStation does not clear it.
        m_inUse = m_inUse || status == Status::StationInUse;
    }

    int32_t Result() const {
        if (m_refused) {
            std::string subjects;
            for (const std::string& subject : m_subjects) {
                // Entries are joined with "; ", so subjects A and B become "A; B".
                subjects += (subjects.empty() ? "" : "; ") + subject;
            }
            // The joined list replaces the subject left by the last refusal before the status is
            // returned.
            StatusSubject::Set(Status::SerialPortNotPermitted, subjects);
            return Status::SerialPortNotPermitted;
        }
        // A refusal outranks in-use, which outranks no station.
        return m_inUse ? Status::StationInUse : Status::NoStation;
    }

private:
    bool m_refused = false;
    bool m_inUse = false;
    std::vector<std::string> m_subjects;
};

} // namespace

StationSearch::StationSearch(StationDevice& device, CLogger* logger, DeviceFactory factory)
    : m_device(device), m_logger(logger), m_factory(std::move(factory)) {}

int32_t StationSearch::TryLinker(int type) {
    // The device made below stays held even when opening fails; Search releases it when it gives
    // up.
    m_device.Release();
    EngineLog::Debug("Linker Select %d", type);
    LinkerType::Set(type);
    m_device.ClearStatusWord();
    // Type 0 selects no device and reports success with nothing held.
    if (type == 0) {
        return Status::Success;
    }
    // A missing factory, or one that returns null for the type, leaves status at NoStation.
    std::unique_ptr<LinkerDLLBase> made = m_factory ? m_factory(type, m_logger) : nullptr;
    int32_t status = Status::NoStation;
    if (made) {
        // The event is attached before Hold and APIOpen, so waits during opening can already be
        // abandoned.
        if (m_abandonOn != nullptr) {
            made->AbandonWaitsOn(m_abandonOn);
        }
        m_device.Hold(std::move(made));
        status = m_device.Device().APIOpen();
    }
    if (status == Status::Success) {
        // USB needs no serial set-up; every other kind must pass SerialSetUp before it counts as
        // found.
        status = type == podlink::kKindUsb ? Status::Success : SerialSetUp();
    }
    if (status == Status::Success) {
        return status;
    }
    switch (type) {
    case podlink::kKindSerialFirst:
        EngineLog::Message("TryLinker() failed to find a 2001 serial interface");
        break;
    case podlink::kKindSerialSecond:
        EngineLog::Message("TryLinker() failed to find a 2002 serial interface");
        break;
    case podlink::kKindUsb:
        EngineLog::Message("TryLinker() failed to find a USB interface");
        break;
    default:
        break;
    }
    return status;
}

// USB first; then the serial kind that was found last time, then the others.
// Only a serial find is remembered: a USB station is found without help.
int32_t StationSearch::Search(CThreadingObject* task, EngineReporter* callback) {
    const std::string firstText = ProgressText("progress-text-discovery1");
    const std::string secondText = ProgressText("progress-text-discovery1");
    UnopenedStations unopened;
    const int32_t usbStatus = TryLinker(podlink::kKindUsb);
    if (usbStatus == Status::Success) {
        return Status::Success;
    }
    unopened.Note(usbStatus);
    const long stored = StationSetting("Linker");
    // A stored value of 0 (missing) or USB is not retried, since USB was just tried; storedStatus
    // is then NoStation, which Note ignores.
    const bool triedStored = stored != 0 && stored != podlink::kKindUsb;
    const int32_t storedStatus = triedStored ? TryLinker(static_cast<int>(stored)) : Status::NoStation;
    // Shutdown is first checked here, so the USB attempt runs even when a shutdown was already
    // requested.
    if (ShutdownRequested(task)) {
        m_device.Release();
        return Status::Stopped;
    }
    // A stored kind that works is not saved again: the setting already names it.
    if (triedStored && storedStatus == Status::Success) {
        return Status::Success;
    }
    unopened.Note(storedStatus);
    ShowProgressText(callback, firstText);
    for (int type : {podlink::kKindSerialSecond, podlink::kKindSerialFirst}) {
        // The stored kind was tried above; skipping it keeps each serial kind to one attempt.
        if (type == stored) {
            continue;
        }
        if (ShutdownRequested(task)) {
            m_device.Release();
            return Status::Stopped;
        }
        if (type == podlink::kKindSerialFirst) {
            ShowProgressText(callback, secondText);
        }
        const int32_t status = TryLinker(type);
        if (status == Status::Success) {
            // Only a kind found in this loop is written to "Linker" and saved, so the next search
            // tries it right after USB.
            config::main().setValue("Linker", static_cast<long>(type));
            config::main().Save();
            return Status::Success;
        }
        unopened.Note(status);
    }
    // Releases whatever the last failed attempt left held before reporting.
    m_device.Release();
    return unopened.Result();
}

int32_t StationSearch::SerialSetUp() {
    const int type = LinkerType::Get();
    // Missing settings give port 0 and baud 0; both are passed by pointer to DiscoverComPort, and
    // what it leaves in them is what the later steps use.
    int32_t port = static_cast<int32_t>(StationSetting("CommPort"));
    uint32_t baud = static_cast<uint32_t>(StationSetting(BaudKey(type)));
    LinkerDLLBase& device = m_device.Device();
    // A short receive time-out and two retries keep each probe quick during discovery;
    // StoreSerialSettings lengthens them once the line is proven.
    device.CommSetRxTimeout(3000);
    device.CommSetTxRetryCount(2);
    int32_t status = device.DiscoverComPort(&port, &baud);
    if (status != Status::Success) {
        return status == Status::StationNotFound ? Status::NoStation : status;
    }
    EngineLog::Message("Quorva device discovered on COM port %d", port);
    // Up to three rounds, each an echo, a fresh discovery and a second echo; the first passing
    // echo stores the settings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (EchoTest() == Status::Success) {
            return StoreSerialSettings(port);
        }
        EngineLog::Message("LinkEcho/XonXoff failure!");
        status = device.DiscoverComPort(&port, &baud);
        if (status == Status::StationNotFound) {
            return Status::NoStation;
        }
        if (status != Status::Success) {
            // When rediscovery fails for another reason but left a nonzero baud, the port is
            // stored and treated as found without a passing echo.
            if (baud != 0) {
                return StoreSerialSettings(port);
            }
            return status;
        }
        if (EchoTest() == Status::Success) {
            return StoreSerialSettings(port);
        }
    }
    // The line stays with the short time-outs of the search.
    return Status::Success;
}

int32_t StationSearch::StoreSerialSettings(int32_t port) {
    LinkerDLLBase& device = m_device.Device();
    config::main().setValue("CommPort", static_cast<long>(port));
    // The saved baud comes from GetCommPortStatus, not from discovery's value, and stays 0 if that
    // call writes nothing.
    uint32_t baud = 0;
    device.GetCommPortStatus(&baud);
    config::main().setValue(BaudKey(LinkerType::Get()), static_cast<long>(baud));
    config::main().Save();
    // A receive time-out of 20000 and four retries, the same count StationPower restores after a
    // single-attempt query.
    device.CommSetRxTimeout(20000);
    device.CommSetTxRetryCount(4);
    return Status::Success;
}

int32_t StationSearch::EchoTest() {
    LinkerDLLBase& device = m_device.Device();
    std::vector<uint8_t> sent(kEchoLength);
    std::vector<uint8_t> received(kEchoLength, 0);
    EngineLog::Message("Sending LinkCommDelay() command");
    int32_t status = device.LinkCommDelay(10);
    if (status != Status::Success) {
        EngineLog::Message("LinkCommDelay() failure!");
        return status;
    }
    for (uint32_t index = 0; index < kEchoLength; ++index) {
        // Index 1 gives 251, index 2 gives 502 % 256 = 246, and index 4 gives 1004 % 1000 = 4, so
        // neighbouring bytes jump around rather than count up.
        sent[index] = static_cast<uint8_t>((251 * index % 1000) % 256);
    }
    // The formula gives 0 for index 0; the first byte is overwritten with 0x12 regardless.
    sent[0] = 0x12;
    EngineLog::Message("Sending LinkEcho() command");
    // The echo alone gets a receive time-out of 3000, and the line is left at 1000 afterwards
    // whatever the result.
    device.CommSetRxTimeout(3000);
    status = device.LinkEcho(kEchoLength, sent.data(), received.data());
    device.CommSetRxTimeout(1000);
    // The comparison runs only on Success and before the Accepted test, so an echo that comes back
    // altered becomes EchoMismatch instead of passing.
    if (status == Status::Success && sent != received) {
        EngineLog::Message("LinkEcho() - echoed data mismatch!");
        return Status::EchoMismatch;
    }
    if (!StationDevice::Accepted(status)) {
        EngineLog::Message("LinkEcho() failure!");
        return status;
    }
    EngineLog::Message("LinkEcho() was successful!");
    return Status::Success;
}
