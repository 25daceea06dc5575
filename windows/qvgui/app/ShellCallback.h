#pragma once

#include "AppMessage.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class CLogger;
class CMainFrame;

// The shell's side of the engine's callback protocol: the callback function
// that every engine thread calls, the log hook, and the shell-wide state
// they share (the main window, the quit state, the stored dialog answers).
//
// Dialog and progress messages are delivered to the window's thread and the
// calling thread waits until the window has handled them (a direct call when
// the caller is the window's thread); state messages are posted. Once DoQuit
// came, or while there is no main window, every message is answered with -1.
//
// One instance exists while the program runs; it is made and destroyed on
// the window's thread, after the application object and before any engine.
class ShellCallback : public QObject {
    Q_OBJECT
public:
    enum class QuitState { Running = 0, CancelRequested = 1, DoQuitReceived = 2 };
    enum class Answer { Error = 0, Confirmation = 1, Success = 2 };

    ShellCallback();
    ~ShellCallback() override;
    static ShellCallback* Instance();

    // The engine's callback function; any thread.
    static int Callback(int messageType, void* params);
    // The log's hook, called on the logging thread with every line.
    static void LogHook(char* line);

    // Window thread: the main window that receives the messages (null: none).
    void SetMainFrame(CMainFrame* frame);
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

private:
    int Dispatch(int messageType, void* params);
    int SendDialog(AppMessage message, void* params, Answer answer);
    int SendAndReclaim(AppMessage message, void* params);
    int Post(AppMessage message, void* parameter);
    // Runs handler on the window thread and waits for it.
    void SendToWindow(const std::function<void()>& handler);
    // Hands the message to the main window, when there still is one (false:
    // there was none).
    bool Deliver(AppMessage message, void* parameter);
    bool Accepting() const;
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::atomic<CMainFrame*> m_frame{nullptr};
    std::atomic<CLogger*> m_log{nullptr};
    std::atomic<int> m_quitState{0};
    std::atomic<int> m_answers[3] = {};
    std::atomic<bool> m_logLinesWanted{false};
    std::atomic<bool> m_stopping{false};
};
