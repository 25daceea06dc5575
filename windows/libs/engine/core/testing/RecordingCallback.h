#pragma once

#include "engine/core/EngineCallback.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace qvtest {

// The operations of the engine's callback, as a recording names them.
enum class Message {
    ErrorReportScreen,
    ConfirmScreen,
    SuccessScreen,
    SetLinkState,
    SetINetState,
    Progress,
    SetProgressText,
    DoQuit,
    CommandComplete,
    CreateShortCut,
    RemoveShortCut,
    SetDataDir,
};

// The operation's name, for test failures.
const char* NameOf(Message type);
void PrintTo(Message type, std::ostream* out);

// One message as the program received it, with its contents.
struct Received {
    Message type = Message::ErrorReportScreen;
    std::string text;  // progress text, shortcut path; dialog text
    std::string title; // dialogs and error reports
    std::string url;   // error reports
    int number = 0;    // error number, state, direction, result
    int percent = 0, seconds = 0, phase = 0;
    int confirmButton = 0, cancelButton = 0, displayFlag = 0;
};

// Stands in for the program: records every message, and answers questions
// from a table (0 when it has none for the kind, as a cancelling user).
// Any engine thread may call it. Tests use the shared instance, which lives
// as long as the process, so that no engine thread can outlive it.
class RecordingCallback : public EngineCallback {
public:
    static RecordingCallback& instance();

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

    void reset();
    // Answers for a question, used in turn; the last one stays.
    void answer(Message type, int value);
    std::vector<Received> messages();
    std::vector<Message> types();
    // Waits (at most 10 s) until a message of the type arrived.
    bool waitFor(Message type);
    // Waits (at most 10 s) until a progress text arrived.
    bool waitForText(const std::string& text);
    // Runs action once, on the engine thread that sends the first message
    // that matches, before that message is answered (the thread waits for
    // it): a test can make something happen at a chosen point of the work.
    void whenReceived(std::function<bool(const Received&)> matches, std::function<void()> action);

protected:
    // Records the message and runs a matching action; the answer to it.
    virtual int record(const Received& message);

private:
    template <typename Predicate>
    bool waitUntilReceived(Predicate matches);
    static Received dialogMessage(Message type, const DialogParams& dialog);
    static Received numberMessage(Message type, int number);
    static Received textMessage(Message type, const std::string& text);

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Received> m_messages;
    std::map<Message, std::deque<int>> m_answers;
    std::function<bool(const Received&)> m_trigger;
    std::function<void()> m_triggered;
};

} // namespace qvtest
