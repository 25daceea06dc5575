/*
 * Records each callback message of the engine under a mutex and returns the answer queued for its
 * kind, so tests can read back what was sent and steer how the engine's questions are answered.
 * Every override turns its arguments into a Received, either directly or through one of the small
 * builders, and passes it to record. record appends the message, picks the answer, wakes waiters
 * on m_arrived and runs a one-shot action set by whenReceived. waitFor and waitForText block on
 * that condition variable, and reset clears messages, answers and the pending action between
 * tests.
 */
#include "RecordingCallback.h"

#include <chrono>

namespace qvtest {

// Names each enumerator; a value outside the enum falls through the switch to "?".
const char* NameOf(Message type) {
    switch (type) {
    case Message::ErrorReportScreen:
        return "ErrorReportScreen";
    case Message::ConfirmScreen:
        return "ConfirmScreen";
    case Message::SuccessScreen:
        return "SuccessScreen";
    case Message::SetLinkState:
        return "SetLinkState";
    case Message::SetINetState:
        return "SetINetState";
    case Message::Progress:
        return "Progress";
    case Message::SetProgressText:
        return "SetProgressText";
    case Message::DoQuit:
        return "DoQuit";
    case Message::CommandComplete:
        return "CommandComplete";
    case Message::CreateShortCut:
        return "CreateShortCut";
    case Message::RemoveShortCut:
        return "RemoveShortCut";
    case Message::SetDataDir:
        return "SetDataDir";
    }
    return "?";
}

// Googletest calls PrintTo to show a Message in failure output, so assertions print the name
// rather than a number.
void PrintTo(Message type, std::ostream* out) {
    *out << NameOf(type);
}

// A function-local static: built once on first use, thread-safely, and destroyed only at process
// exit, so engine threads still running after a test can keep calling it.
RecordingCallback& RecordingCallback::instance() {
    static RecordingCallback recorder;
    return recorder;
}

Received RecordingCallback::dialogMessage(Message type, const DialogParams& dialog) {
    Received r;
    r.type = type;
    r.title = dialog.title;
    r.text = dialog.text;
    r.confirmButton = dialog.confirmButton;
    r.cancelButton = dialog.cancelButton;
    return r;
}

Received RecordingCallback::numberMessage(Message type, int number) {
    Received r;
    r.type = type;
    r.number = number;
    return r;
}

Received RecordingCallback::textMessage(Message type, const std::string& text) {
    Received r;
    r.type = type;
    r.text = text;
    return r;
}

// Error reports also fill url and displayFlag, which no other message uses.
int RecordingCallback::ErrorReportScreen(const ErrorReportParams& report) {
    Received r;
    r.type = Message::ErrorReportScreen;
    r.number = report.errorNumber;
    r.title = report.title;
    r.text = report.description;
    r.url = report.url;
    r.displayFlag = report.displayFlag;
    return record(r);
}

int RecordingCallback::SuccessScreen(const DialogParams& dialog) {
    return record(dialogMessage(Message::SuccessScreen, dialog));
}

int RecordingCallback::ConfirmScreen(const DialogParams& dialog) {
    return record(dialogMessage(Message::ConfirmScreen, dialog));
}

void RecordingCallback::SetLinkState(int state) {
    record(numberMessage(Message::SetLinkState, state));
}

void RecordingCallback::SetINetState(int state) {
    record(numberMessage(Message::SetINetState, state));
}

void RecordingCallback::SetDataDir(int direction) {
    record(numberMessage(Message::SetDataDir, direction));
}

void RecordingCallback::Progress(const ProgressParams& progress) {
    Received r;
    r.type = Message::Progress;
    r.phase = progress.phase;
    r.percent = progress.percent;
    r.seconds = progress.secondsRemaining;
    record(r);
}

void RecordingCallback::SetProgressText(const std::string& text) {
    record(textMessage(Message::SetProgressText, text));
}

// Messages without arguments are recorded with number 0.
void RecordingCallback::DoQuit() {
    record(numberMessage(Message::DoQuit, 0));
}

void RecordingCallback::CommandComplete(int result) {
    record(numberMessage(Message::CommandComplete, result));
}

void RecordingCallback::CreateShortCut(const std::string& path) {
    record(textMessage(Message::CreateShortCut, path));
}

void RecordingCallback::RemoveShortCut() {
    record(numberMessage(Message::RemoveShortCut, 0));
}

void RecordingCallback::reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.clear();
    m_answers.clear();
    m_trigger = nullptr;
    m_triggered = nullptr;
}

// Answers queue per kind; record takes them from the front but keeps the last, so answer(X, 1)
// then answer(X, 0) answers 1 once, then 0 for every later question.
void RecordingCallback::answer(Message type, int value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers[type].push_back(value);
}

// Returns a copy taken under the lock, so the caller can iterate it while engine threads keep
// recording.
std::vector<Received> RecordingCallback::messages() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<Message> RecordingCallback::types() {
    std::vector<Message> result;
    for (const Received& m : messages())
        result.push_back(m.type);
    return result;
}

template <typename Predicate>
bool RecordingCallback::waitUntilReceived(Predicate matches) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_arrived.wait_for(guard, std::chrono::seconds(10), [&] {
        for (const Received& m : m_messages)
            if (matches(m))
                return true;
        return false;
    });
}

bool RecordingCallback::waitFor(Message type) {
    return waitUntilReceived([type](const Received& m) { return m.type == type; });
}

bool RecordingCallback::waitForText(const std::string& text) {
    return waitUntilReceived(
        [&text](const Received& m) { return m.type == Message::SetProgressText && m.text == text; });
}

// The trigger is tested and cleared under the lock, so only the first matching message takes the
// action. The action runs after the lock is released, so it may call back into this recorder
// (messages, answer, whenReceived) without deadlocking, and the answer is already chosen by then.
int RecordingCallback::record(const Received& message) {
    int result = 0;
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_trigger && m_trigger(message)) {
            action = std::move(m_triggered);
            m_trigger = nullptr;
            m_triggered = nullptr;
        }
        m_messages.push_back(message);
        auto found = m_answers.find(message.type);
        // A list with one entry is read but never emptied; with no list the result stays 0.
        if (found != m_answers.end() && !found->second.empty()) {
            result = found->second.front();
            if (found->second.size() > 1)
                found->second.pop_front();
        }
    }
    // Notified after unlocking, so woken waiters can take the lock at once.
    m_arrived.notify_all();
    if (action)
        action();
    return result;
}

// Replaces any action not yet triggered; only one is pending at a time.
void RecordingCallback::whenReceived(std::function<bool(const Received&)> matches, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_trigger = std::move(matches);
    m_triggered = std::move(action);
}

} // namespace qvtest
