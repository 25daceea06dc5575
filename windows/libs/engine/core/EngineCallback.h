#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineMessage.h"
#include "engine/core/RefCounted.h"

#include <cstdint>
#include <mutex>

class Clock;

// Wraps the program's callback function: every engine thread reports errors,
// questions, progress and state changes through it. Each operation builds the
// message's parameter record (allocated by the engine library, handed back by
// the program with CEngine::ReclaimParams) and sends it. In quiet mode every
// question is answered with its default without calling the program.
//
// Any engine thread may call any operation; the program serialises the
// messages onto its window thread.
class QV_ENGINE_API EngineCallback : public RefCounted {
public:
    // Progress changes closer together than this are not sent (unless forced).
    static constexpr uint64_t kProgressIntervalMs = 333;
    // The internet states the program shows (SetINetState).
    static constexpr int kInternetIdle = 0;
    static constexpr int kInternetBusy = 3;

    // Quiet: every question is answered with its default and nothing is
    // shown (quiet mode of the run).
    enum class Mode { Interactive, Quiet };

    explicit EngineCallback(EngineCallbackFunction function);
    EngineCallback(EngineCallbackFunction function, Clock& clock, Mode mode = Mode::Interactive);

    // Shows the catalogue's entry of the error (of 130 when it has none);
    // returns the answer: 1 retry, 0 cancel.
    virtual int ErrorReportScreen(int errorNumber, int defaultAnswer);
    // Success and confirmation dialogs by index; the answer goes to *answer.
    // Return 110, or 130 for an index outside the tables (answer = default).
    virtual int SuccessScreen(int index, int* answer, int defaultAnswer);
    virtual int ConfirmScreen(int index, int* answer, int defaultAnswer);
    virtual void SetLinkState(int state);
    virtual void SetINetState(int state);
    virtual void SetDataDir(int direction);
    // Throttled: values equal to the last ones sent are not sent again;
    // changed ones when forced (percent 100 or seconds 0 or -1) or 333 ms
    // after the last.
    virtual void Progress(int phase, int percent, int secondsRemaining);
    virtual void SetProgressText(const char* text);
    virtual void DoQuit();
    virtual void Reserved();
    virtual void CommandComplete(int result);
    virtual void CreateShortCut(const char* path);
    virtual void RemoveShortCut();

    // Sends a message as it is; the program's answer.
    int Send(int messageType, void* params);

protected:
    ~EngineCallback() override = default;

private:
    bool ProgressDue(int percent, int secondsRemaining);
    bool Quiet() const { return m_mode == Mode::Quiet; }

    EngineCallbackFunction m_function;
    Clock& m_clock;
    const Mode m_mode;
    std::mutex m_progressLock;
    bool m_progressSent = false;
    int m_lastPercent = 0;
    int m_lastSeconds = 0;
    uint64_t m_lastSentMs = 0;
};
