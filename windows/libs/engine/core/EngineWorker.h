#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"

#include "utils/files/FileLocation.h"
#include "utils/threads/CThreadingObject.h"

#include <atomic>

// The frame of every worker that runs one cartridge or web operation on a
// thread of its own (restore, save, verify, conversion, web update): it clears
// the progress display, runs the operation, offers a retry on failure and
// reports completion. The engine task owns its workers and stops them before
// it goes; workers that use the station get its services (CartridgeWorker).
class QV_ENGINE_API EngineWorker : public CThreadingObject {
public:
    EngineWorker(const char* threadName, Ref<EngineReporter> callback);
    ~EngineWorker() override;

    // Stores the file the next run works on and runs the thread; returns at
    // once. False while a run is still working (one run at a time).
    bool start(const FileLocation& file);
    // In development mode the window stays up between commands: after each
    // run the progress, texts and states go back to idle. Set before the
    // first start.
    void ResetDisplayAfterRun(bool reset) { m_resetDisplay = reset; }

    unsigned long Task(void* parameter) override;

protected:
    // The operation itself; its result code (110 success, 240 stopped).
    virtual int body() = 0;

    EngineReporter& callback() { return *m_callback; }
    const FileLocation& file() const { return m_file; }

private:
    Ref<EngineReporter> m_callback;
    FileLocation m_file;
    bool m_resetDisplay = false;
    // Set once a run has reported completion; its thread is then only returning.
    std::atomic<bool> m_reported{false};
};
