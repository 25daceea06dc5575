#pragma once

#include "engine/core/EngineCallback.h"
#include "engine/core/EngineExport.h"
#include "engine/core/RefCounted.h"

#include <cstdint>
#include <mutex>

class Clock;

// What every engine thread reports through: the engine's side of the
// program's EngineCallback. It keeps the engine's rules and passes on only
// what the program is to show:
// - in quiet mode every question is answered with its default, and the
//   program is not asked;
// - an error report carries its catalogue entry's texts, a dialog the texts
//   configured for its index;
// - progress is throttled (see Progress).
//
// Any engine thread may call any operation; each returns when the program's
// call has returned.
class QV_ENGINE_API EngineReporter : public RefCounted {
public:
    // Progress changes closer together than this are not sent (unless forced).
    static constexpr uint64_t kProgressIntervalMs = 333;

    // Quiet: every question is answered with its default and nothing is
    // shown (quiet mode of the run).
    enum class Mode { Interactive, Quiet };

    explicit EngineReporter(EngineCallback& program);
    EngineReporter(EngineCallback& program, Clock& clock, Mode mode = Mode::Interactive);

    // Shows the catalogue's entry of the error (of 130 when it has none);
    // returns the answer: 1 retry, 0 cancel.
    int ErrorReportScreen(int errorNumber, int defaultAnswer);
    // Success and confirmation dialogs by index; the answer goes to *answer.
    // Return 110, or 130 for an index outside the tables (answer = default).
    int SuccessScreen(int index, int* answer, int defaultAnswer);
    int ConfirmScreen(int index, int* answer, int defaultAnswer);
    void SetLinkState(int state);
    void SetINetState(int state);
    void SetDataDir(int direction);
    // Throttled: values equal to the last ones sent are not sent again;
    // changed ones when forced (percent 100 or seconds 0 or -1) or 333 ms
    // after the last.
    void Progress(int phase, int percent, int secondsRemaining);
    // A null text is an empty one.
    void SetProgressText(const char* text);
    void DoQuit();
    void CommandComplete(int result);
    void CreateShortCut(const char* path);
    void RemoveShortCut();

protected:
    ~EngineReporter() override = default;

private:
    bool ProgressDue(int percent, int secondsRemaining);
    bool Quiet() const { return m_mode == Mode::Quiet; }

    EngineCallback& m_program;
    Clock& m_clock;
    const Mode m_mode;
    std::mutex m_progressLock;
    bool m_progressSent = false;
    int m_lastPercent = 0;
    int m_lastSeconds = 0;
    uint64_t m_lastSentMs = 0;
};
