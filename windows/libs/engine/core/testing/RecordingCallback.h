#pragma once

#include "engine/core/EngineMessage.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

// One message as the program received it, with the contents of its record.
struct Received {
    int type = 0;
    std::string text;  // progress text, shortcut path; dialog text
    std::string title; // dialogs and error reports
    std::string url;   // error reports
    int number = 0;    // error number, state, direction, result
    int percent = 0, seconds = 0, phase = 0;
    int confirmButton = 0, cancelButton = 0, displayFlag = 0;
};

// Stands in for the program's callback function: records every message,
// answers dialogs from a table, and hands records back to the engine as the
// program does.
class RecordingCallback {
public:
    static RecordingCallback& instance();
    static int function(int type, void* params);

    void reset();
    // Answers for a dialog type, used in turn; the last one stays.
    void answer(int type, int value);
    std::vector<Received> messages();
    std::vector<int> types();
    // Waits (at most 10 s) until a message of the type arrived.
    bool waitFor(int type);
    // Waits (at most 10 s) until a progress text arrived.
    bool waitForText(const std::string& text);
    // Runs action once, on the engine thread that sends the first message
    // that matches, before that message is answered (the thread waits for
    // it): a test can make something happen at a chosen point of the work.
    void whenReceived(std::function<bool(const Received&)> matches, std::function<void()> action);

private:
    template <typename Predicate>
    bool waitUntilReceived(Predicate matches);
    int handle(int type, void* params);

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<Received> m_messages;
    std::map<int, std::deque<int>> m_answers;
    std::function<bool(const Received&)> m_trigger;
    std::function<void()> m_triggered;
};

} // namespace qvtest
