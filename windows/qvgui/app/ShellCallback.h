#pragma once

#include "engine/core/EngineCallback.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>

class CLogger;

// The shell's side of the engine's callback, the log hook, and the
// shell-wide state they share (whether a window receives the messages, the
// quit state, the stored dialog answers).
//
// Every engine message becomes one typed signal below, emitted on the
// window's thread (the thread this object lives on), where the main window
// connects to it. Any engine thread calls the EngineCallback operations:
// - the questions and the progress reports wait until the window has
//   handled their signal: the calling thread hands the signal over with a
//   blocking queued call and waits for it, or emits it itself when it is the
//   window's thread;
// - the state changes are posted (a queued call) and return at once.
// Once DoQuit came, or while no window receives the messages, no signal is
// emitted and every question is answered with -1; once a signal stops the
// run (BeginStop), so is every question, without being shown.
//
// One instance exists while the program runs; it is made and destroyed on
// the window's thread, before the main window and after it, so it outlives
// the engine that holds it.
class ShellCallback : public QObject, public EngineCallback {
    Q_OBJECT
public:
    enum class QuitState { Running = 0, CancelRequested = 1, DoQuitReceived = 2 };
    enum class Answer { Error = 0, Confirmation = 1, Success = 2 };

    ShellCallback();
    ~ShellCallback() override;
    static ShellCallback* Instance();

    // The engine's messages; any thread. The questions return the answer
    // the dialog stored, or -1.
    int ErrorReportScreen(const ErrorReportParams& report) override;
    int SuccessScreen(const DialogParams& dialog) override;
    int ConfirmScreen(const DialogParams& dialog) override;
    void SetLinkState(int state) override;
    void SetINetState(int state) override;
    void SetDataDir(int direction) override;
    void Progress(const ProgressParams& progress) override;
    void SetProgressText(const std::string& text) override;
    void DoQuit() override;
    void CommandComplete(int result) override;
    void CreateShortCut(const std::string& path) override;
    void RemoveShortCut() override;

    // The log's hook, called on the logging thread with every line.
    static void LogHook(char* line);

    // Window thread: whether a main window receives the signals. It connects
    // to them first, and says it has gone before it goes.
    void SetWindowPresent(bool present) { m_windowPresent.store(present); }
    void SetLog(CLogger* log) { m_log.store(log); }
    CLogger* Log() const { return m_log.load(); }
    // Log lines cost a round trip to the window thread only while a debug
    // window exists to show them.
    void SetLogLinesWanted(bool wanted) { m_logLinesWanted.store(wanted); }

    QuitState State() const { return static_cast<QuitState>(m_quitState.load()); }
    // A signal is stopping the run: from now on no dialog is shown, each is
    // answered by nobody (-1), which no question takes as yes.
    void BeginStop() { m_stopping.store(true); }
    bool Stopping() const { return m_stopping.load(); }
    // The cancel request's step: Running becomes CancelRequested; false when
    // the state was not Running (nothing more is to be done).
    bool BeginCancel();

    // Written by the dialogs on the window thread, read by the engine thread
    // that waits for them.
    void StoreAnswer(Answer which, int answer) { m_answers[static_cast<int>(which)].store(answer); }
    int StoredAnswer(Answer which) const { return m_answers[static_cast<int>(which)].load(); }

signals:
    // Questions: the window shows the dialog and the dialog stores its
    // answer (Answer::Error, Answer::Confirmation, Answer::Success) before
    // the slot returns; the engine thread waits for it.
    void ErrorReportRequested(const ErrorReportParams& report);
    void ConfirmationRequested(const DialogParams& dialog);
    void SuccessRequested(const DialogParams& dialog);
    // Progress: the engine thread waits until the window has taken it.
    void ProgressReported(const ProgressParams& progress);
    void ProgressTextReported(const std::string& text);
    // States and requests, posted.
    void LinkStateChanged(int state);
    void INetStateChanged(int state);
    void DataDirChanged(int direction);
    void CommandCompleted(int result);
    void ShortCutRequested(const std::string& path);
    void ShortCutRemovalRequested();
    // DoQuit: the engine has stopped, the window closes.
    void QuitRequested();
    // A line of the shared log, while log lines are wanted; the logging
    // thread waits for it.
    void LogLineWritten(const QString& line);

private:
    // Shows a question unless the run is stopping; the stored answer, or -1
    // when nobody answered.
    int Ask(Answer answer, const std::function<void()>& emitQuestion);
    // Emits on the window thread and waits for it; false when no window
    // received it.
    bool SendToWindow(const std::function<void()>& emitSignal);
    // Emits on the window thread later; returns at once.
    void PostToWindow(std::function<void()> emitSignal);
    // Window thread: emits when a window still receives (it may have gone
    // while the message travelled).
    bool EmitToWindow(const std::function<void()>& emitSignal);
    void ShowLogLine(const char* line);
    bool Accepting() const;
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::atomic<bool> m_windowPresent{false};
    std::atomic<CLogger*> m_log{nullptr};
    std::atomic<int> m_quitState{0};
    std::atomic<int> m_answers[3] = {};
    std::atomic<bool> m_logLinesWanted{false};
    std::atomic<bool> m_stopping{false};
};
