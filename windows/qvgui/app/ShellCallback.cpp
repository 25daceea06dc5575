#include "ShellCallback.h"

#include "CMainFrame.h"

#include "engine/core/EngineMessage.h"
#include "engine/operations/CEngine.h"
#include "utils/log/CLogger.h"

#include <QMetaObject>
#include <QThread>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr int kNoAnswer = -1;

std::atomic<ShellCallback*> g_instance{nullptr};

int numberOf(void* params) {
    return static_cast<int>(reinterpret_cast<intptr_t>(params));
}

// A copied text that travels with a posted message: released once the
// message has been handled, or when it is dropped undelivered.
struct ReclaimedText {
    explicit ReclaimedText(void* text) : text(static_cast<char*>(text)) {}
    ~ReclaimedText() { CEngine::ReclaimParams(text); }
    ReclaimedText(const ReclaimedText&) = delete;
    ReclaimedText& operator=(const ReclaimedText&) = delete;
    char* text;
};

} // namespace

ShellCallback::ShellCallback() {
    g_instance.store(this);
}

ShellCallback::~ShellCallback() {
    g_instance.store(nullptr);
}

ShellCallback* ShellCallback::Instance() {
    return g_instance.load();
}

int ShellCallback::Callback(int messageType, void* params) {
    ShellCallback* shell = Instance();
    if (!shell) {
        if (CarriesEngineRecord(messageType))
            CEngine::ReclaimParams(params);
        return kNoAnswer;
    }
    return shell->Dispatch(messageType, params);
}

void ShellCallback::LogHook(char* line) {
    ShellCallback* shell = Instance();
    if (shell && shell->m_logLinesWanted.load())
        Callback(EM_LogLine, line);
}

void ShellCallback::SetMainFrame(CMainFrame* frame) {
    m_frame.store(frame);
}

bool ShellCallback::BeginCancel() {
    int expected = static_cast<int>(QuitState::Running);
    return m_quitState.compare_exchange_strong(expected, static_cast<int>(QuitState::CancelRequested));
}

bool ShellCallback::Accepting() const {
    return m_quitState.load() != static_cast<int>(QuitState::DoQuitReceived) && m_frame.load() != nullptr;
}

void ShellCallback::Log(const char* format, ...) {
    CLogger* log = m_log.load();
    if (!log)
        return;
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    log->Message("%s", line);
}

int ShellCallback::Dispatch(int messageType, void* params) {
    if (!Accepting()) {
        // Nobody answers any more; the records are still released, so that
        // nothing the engine handed over is lost.
        if (CarriesEngineRecord(messageType))
            CEngine::ReclaimParams(params);
        return kNoAnswer;
    }
    switch (messageType) {
    case EM_ErrorReportScreen: {
        const auto* record = static_cast<ErrorReportParams*>(params);
        Log("Caller - ErrorReportScreen( errorNumber, Title, Descr, URLString, flag )");
        Log("                            %d, %s, %s, %s, %d", record->errorNumber, record->title, record->description,
            record->url, record->displayFlag);
        return SendDialog(AppMessage::ErrorDialog, params, Answer::Error);
    }
    case EM_ConfirmScreen: {
        const auto* record = static_cast<DialogParams*>(params);
        Log("Caller - (pre)ConfirmScreen( Title, Msg, ConfirmState, CancelState)");
        Log("                            %s,%s,%d,%d", record->title, record->text, record->confirmButton,
            record->cancelButton);
        Log("\nCaller - (post)SendMessage = WM_CONFIRMDIALOG");
        return SendDialog(AppMessage::ConfirmDialog, params, Answer::Confirmation);
    }
    case EM_SuccessScreen: {
        const auto* record = static_cast<DialogParams*>(params);
        Log("Caller - SuccessScreen( Question, ConfirmState, CancelState)");
        Log("             title=%s, txt=%s, conf=%d canc=%d", record->title, record->text, record->confirmButton,
            record->cancelButton);
        Log("Caller - (post)SendMessage = WM_SUCCESSDIALOG");
        return SendDialog(AppMessage::SuccessDialog, params, Answer::Success);
    }
    case EM_SetLinkState:
        Log("Caller - SetLinkState(mode = %d)", numberOf(params));
        return Post(AppMessage::LinkState, params);
    case EM_SetINetState:
        Log("Caller - SetINetState(mode = %d)", numberOf(params));
        return Post(AppMessage::INetState, params);
    case EM_Progress:
        return SendAndReclaim(AppMessage::Progress, params);
    case EM_SetProgressText:
        return SendAndReclaim(AppMessage::ProgressText, params);
    case EM_DoQuit:
        Log("Caller - DoQuit()");
        m_quitState.store(static_cast<int>(QuitState::DoQuitReceived));
        return Post(AppMessage::DoQuit, nullptr);
    case EM_LogLine:
        SendToWindow([this, params] { Deliver(AppMessage::LogLine, params); });
        return kNoAnswer;
    case EM_CommandComplete:
        Log("Caller - Command Complete callback");
        return Post(AppMessage::Completion, params);
    case EM_CreateShortCut: {
        auto path = std::make_shared<ReclaimedText>(params);
        Log("Caller - Create ShortCut( %s )", path->text);
        QMetaObject::invokeMethod(
            this, [this, path] { Deliver(AppMessage::CreateShortCut, path->text); }, Qt::QueuedConnection);
        return kNoAnswer;
    }
    case EM_RemoveShortCut:
        Log("Caller - Remove ShortCut");
        return Post(AppMessage::RemoveShortCut, nullptr);
    case EM_SetDataDir:
        Log("Caller - SetDataDir(mode = %d)", numberOf(params));
        return Post(AppMessage::DataDir, params);
    default:
        Log("Caller - Unknown message type (%d)", messageType);
        return kNoAnswer;
    }
}

int ShellCallback::SendDialog(AppMessage message, void* params, Answer answer) {
    bool shown = false;
    if (!Stopping())
        SendToWindow([this, message, params, &shown] { shown = Deliver(message, params); });
    // A dialog that no window showed, or that closed because the program is
    // ending, was answered by nobody: an earlier dialog's answer must not
    // stand in for it.
    const int stored = shown && Accepting() && !Stopping() ? StoredAnswer(answer) : kNoAnswer;
    CEngine::ReclaimParams(params);
    return stored;
}

int ShellCallback::SendAndReclaim(AppMessage message, void* params) {
    SendToWindow([this, message, params] { Deliver(message, params); });
    CEngine::ReclaimParams(params);
    return kNoAnswer;
}

int ShellCallback::Post(AppMessage message, void* parameter) {
    QMetaObject::invokeMethod(
        this, [this, message, parameter] { Deliver(message, parameter); }, Qt::QueuedConnection);
    return kNoAnswer;
}

void ShellCallback::SendToWindow(const std::function<void()>& handler) {
    if (QThread::currentThread() == thread())
        handler();
    else
        QMetaObject::invokeMethod(this, handler, Qt::BlockingQueuedConnection);
}

bool ShellCallback::Deliver(AppMessage message, void* parameter) {
    // The main window may have gone while the message travelled.
    CMainFrame* frame = m_frame.load();
    if (!frame)
        return false;
    frame->OnAppMessage(message, parameter);
    return true;
}
