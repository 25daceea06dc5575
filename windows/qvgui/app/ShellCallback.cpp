/*
 * Carries the engine's callbacks to the window thread as signals. Each call first checks
 * Accepting, then either posts its signal, returning at once with the data copied, or sends it,
 * blocking until the signal has been emitted on the object's thread, which lets data passed by
 * reference be used. Questions return the stored answer after a blocking send, or -1. One instance
 * is kept in an atomic pointer for the static hooks. The quit state goes from Running to
 * CancelRequested through BeginCancel, and to DoQuitReceived on DoQuit, after which all calls are
 * refused.
 */
#include "ShellCallback.h"

#include "utils/log/CLogger.h"

#include <QMetaObject>
#include <QThread>

#include <cstdarg>
#include <cstdio>

namespace {

constexpr int kNoAnswer = -1;

// Atomic because engine threads and the log hook read it without a lock; construction stores it
// and destruction clears it.
std::atomic<ShellCallback*> g_instance{nullptr};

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

bool ShellCallback::BeginCancel() {
    // The exchange succeeds only from Running, so only the first cancel returns true, and never
    // one after DoQuit.
    int expected = static_cast<int>(QuitState::Running);
    return m_quitState.compare_exchange_strong(expected, static_cast<int>(QuitState::CancelRequested));
}

bool ShellCallback::Accepting() const {
    return m_quitState.load() != static_cast<int>(QuitState::DoQuitReceived) && m_windowPresent.load();
}

void ShellCallback::Log(const char* format, ...) {
    CLogger* log = m_log.load();
    if (!log)
        return;
    // Longer lines are cut to 511 characters, and the result is passed through "%s" so that a % in
    // it is not read again.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    log->Message("%s", line);
}

int ShellCallback::ErrorReportScreen(const ErrorReportParams& report) {
    if (!Accepting())
        return kNoAnswer;
    Log("Caller - ErrorReportScreen( errorNumber, Title, Descr, URLString, flag )");
    Log("                            %d, %s, %s, %s, %d", report.errorNumber, report.title.c_str(),
        report.description.c_str(), report.url.c_str(), report.displayFlag);
    // The report is captured by reference, which holds because the send blocks until the emission
    // is done.
    return Ask(Answer::Error, [this, &report] { emit ErrorReportRequested(report); });
}

int ShellCallback::ConfirmScreen(const DialogParams& dialog) {
    if (!Accepting())
        return kNoAnswer;
    Log("Caller - (pre)ConfirmScreen( Title, Msg, ConfirmState, CancelState)");
    Log("                            %s,%s,%d,%d", dialog.title.c_str(), dialog.text.c_str(), dialog.confirmButton,
        dialog.cancelButton);
    Log("\nCaller - (post)SendMessage = WM_CONFIRMDIALOG");
    return Ask(Answer::Confirmation, [this, &dialog] { emit ConfirmationRequested(dialog); });
}

int ShellCallback::SuccessScreen(const DialogParams& dialog) {
    if (!Accepting())
        return kNoAnswer;
    Log("Caller - SuccessScreen( Question, ConfirmState, CancelState)");
    Log("             title=%s, txt=%s, conf=%d canc=%d", dialog.title.c_str(), dialog.text.c_str(),
        dialog.confirmButton, dialog.cancelButton);
    Log("Caller - (post)SendMessage = WM_SUCCESSDIALOG");
    return Ask(Answer::Success, [this, &dialog] { emit SuccessRequested(dialog); });
}

void ShellCallback::SetLinkState(int state) {
    if (!Accepting())
        return;
    Log("Caller - SetLinkState(mode = %d)", state);
    // The state is copied into the lambda because posting returns before the emission.
    PostToWindow([this, state] { emit LinkStateChanged(state); });
}

void ShellCallback::SetINetState(int state) {
    if (!Accepting())
        return;
    Log("Caller - SetINetState(mode = %d)", state);
    PostToWindow([this, state] { emit INetStateChanged(state); });
}

void ShellCallback::SetDataDir(int direction) {
    if (!Accepting())
        return;
    Log("Caller - SetDataDir(mode = %d)", direction);
    PostToWindow([this, direction] { emit DataDirChanged(direction); });
}

void ShellCallback::Progress(const ProgressParams& progress) {
    if (Accepting())
        SendToWindow([this, &progress] { emit ProgressReported(progress); });
}

void ShellCallback::SetProgressText(const std::string& text) {
    if (Accepting())
        SendToWindow([this, &text] { emit ProgressTextReported(text); });
}

void ShellCallback::DoQuit() {
    if (!Accepting())
        return;
    Log("Caller - DoQuit()");
    // Set before posting, so calls that arrive while the signal waits are already refused.
    m_quitState.store(static_cast<int>(QuitState::DoQuitReceived));
    PostToWindow([this] { emit QuitRequested(); });
}

void ShellCallback::CommandComplete(int result) {
    if (!Accepting())
        return;
    Log("Caller - Command Complete callback");
    PostToWindow([this, result] { emit CommandCompleted(result); });
}

void ShellCallback::CreateShortCut(const std::string& path) {
    if (!Accepting())
        return;
    Log("Caller - Create ShortCut( %s )", path.c_str());
    PostToWindow([this, path] { emit ShortCutRequested(path); });
}

void ShellCallback::RemoveShortCut() {
    if (!Accepting())
        return;
    Log("Caller - Remove ShortCut");
    PostToWindow([this] { emit ShortCutRemovalRequested(); });
}

void ShellCallback::LogHook(char* line) {
    ShellCallback* shell = Instance();
    // Lines reach the window only when an instance exists and has asked for them.
    if (shell && shell->m_logLinesWanted.load())
        shell->ShowLogLine(line);
}

void ShellCallback::ShowLogLine(const char* line) {
    if (!Accepting())
        return;
    const QString text = QString::fromUtf8(line);
    SendToWindow([this, &text] { emit LogLineWritten(text); });
}

int ShellCallback::Ask(Answer answer, const std::function<void()>& emitQuestion) {
    // While stopping, nothing is sent. Even when the window received the question, the answer is
    // read only if the program still accepts and is not stopping once the send returns.
    const bool shown = !Stopping() && SendToWindow(emitQuestion);
    // A dialog that no window showed, or that closed because the program is
    // ending, was answered by nobody: an earlier dialog's answer must not
    // stand in for it.
    return shown && Accepting() && !Stopping() ? StoredAnswer(answer) : kNoAnswer;
}

bool ShellCallback::SendToWindow(const std::function<void()>& emitSignal) {
    bool received = false;
    const auto deliver = [this, &emitSignal, &received] {
        received = EmitToWindow(emitSignal);
    };
    // On the object's own thread the call is direct, since a blocking queued call to the same
    // thread would never return.
    if (QThread::currentThread() == thread())
        deliver();
    else
        QMetaObject::invokeMethod(this, deliver, Qt::BlockingQueuedConnection);
    return received;
}

void ShellCallback::PostToWindow(std::function<void()> emitSignal) {
    // The emission runs later on the object's thread, from a copy of the signal function.
    QMetaObject::invokeMethod(
        this, [this, emitSignal = std::move(emitSignal)] { EmitToWindow(emitSignal); }, Qt::QueuedConnection);
}

bool ShellCallback::EmitToWindow(const std::function<void()>& emitSignal) {
    // Whether a window is present is checked when the signal is emitted, not when the call was
    // made.
    if (!m_windowPresent.load())
        return false;
    emitSignal();
    return true;
}
