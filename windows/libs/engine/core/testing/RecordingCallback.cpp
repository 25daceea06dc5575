#include "RecordingCallback.h"

#include "engine/operations/CEngine.h"

#include <chrono>
#include <cstdint>

namespace qvtest {

RecordingCallback& RecordingCallback::instance() {
    static RecordingCallback recorder;
    return recorder;
}

int RecordingCallback::function(int type, void* params) {
    return instance().handle(type, params);
}

void RecordingCallback::reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_messages.clear();
    m_answers.clear();
    m_trigger = nullptr;
    m_triggered = nullptr;
}

void RecordingCallback::answer(int type, int value) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers[type].push_back(value);
}

std::vector<Received> RecordingCallback::messages() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

std::vector<int> RecordingCallback::types() {
    std::vector<int> result;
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

bool RecordingCallback::waitFor(int type) {
    return waitUntilReceived([type](const Received& m) { return m.type == type; });
}

bool RecordingCallback::waitForText(const std::string& text) {
    return waitUntilReceived([&text](const Received& m) { return m.type == EM_SetProgressText && m.text == text; });
}

int RecordingCallback::handle(int type, void* params) {
    Received r;
    r.type = type;
    bool reclaim = true;
    switch (type) {
    case EM_ErrorReportScreen: {
        auto* p = static_cast<ErrorReportParams*>(params);
        r.number = p->errorNumber;
        r.title = p->title;
        r.text = p->description;
        r.url = p->url;
        r.displayFlag = p->displayFlag;
        break;
    }
    case EM_ConfirmScreen:
    case EM_SuccessScreen: {
        auto* p = static_cast<DialogParams*>(params);
        r.title = p->title;
        r.text = p->text;
        r.confirmButton = p->confirmButton;
        r.cancelButton = p->cancelButton;
        break;
    }
    case EM_Progress: {
        auto* p = static_cast<ProgressParams*>(params);
        r.phase = p->phase;
        r.percent = p->percent;
        r.seconds = p->secondsRemaining;
        break;
    }
    case EM_SetProgressText:
        r.text = static_cast<const char*>(params);
        break;
    case EM_CreateShortCut:
        r.text = static_cast<const char*>(params);
        break;
    default:
        r.number = static_cast<int>(reinterpret_cast<intptr_t>(params));
        reclaim = false;
    }
    if (reclaim)
        CEngine::ReclaimParams(params);
    int result = -1;
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_trigger && m_trigger(r)) {
            action = std::move(m_triggered);
            m_trigger = nullptr;
            m_triggered = nullptr;
        }
        m_messages.push_back(r);
        auto found = m_answers.find(type);
        if (found != m_answers.end() && !found->second.empty()) {
            result = found->second.front();
            if (found->second.size() > 1)
                found->second.pop_front();
        } else if (type <= EM_SuccessScreen) {
            result = 0;
        }
    }
    m_arrived.notify_all();
    if (action)
        action();
    return result;
}

void RecordingCallback::whenReceived(std::function<bool(const Received&)> matches, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_trigger = std::move(matches);
    m_triggered = std::move(action);
}

} // namespace qvtest
