/*
 * Turns the engine's reports and questions into messages sent through one callback function. Error
 * and dialog texts come from the configuration, each record is allocated with EngineAllocation for
 * the program to release, and progress is throttled by time and by what was last sent. In quiet
 * mode, questions are answered with their default and nothing is sent. Without a function, Send
 * frees any engine record itself and answers -1, which confirmedBy turns into 0.
 */
#include "engine/core/EngineCallback.h"

#include "engine/core/DialogTexts.h"
#include "engine/core/EngineAllocation.h"
#include "engine/core/EngineLog.h"
#include "engine/core/UrlExpansion.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/errors/errorInfo.h"
#include "utils/http/OpenURLInBrowser.h"
#include "utils/threads/Clock.h"

namespace {

constexpr int kNoAnswer = -1;

// The catalogue entry of an error, or of 130 when it has none.
errorInfo* catalogueEntry(int errorNumber) {
    errorInfo* info = nullptr;
    configEngine& catalogue = config::errors();
    if (catalogue.getError(errorNumber, &info) != Status::Success)
        catalogue.getError(Status::UnexpectedError, &info);
    return info;
}

// Only the confirming answer confirms: a dialog nobody answered (-1: no
// window, or the program is ending) must not erase a cartridge or open a page.
int confirmedBy(int reply) {
    return reply == 1 ? 1 : 0;
}

} // namespace

EngineCallback::EngineCallback(EngineCallbackFunction function) : EngineCallback(function, Clock::System()) {}

EngineCallback::EngineCallback(EngineCallbackFunction function, Clock& clock, Mode mode)
    : m_function(function), m_clock(clock), m_mode(mode) {}

int EngineCallback::Send(int messageType, void* params) {
    if (m_function)
        return m_function(messageType, params);
    // With no program to hand the record back, it is released here.
    if (CarriesEngineRecord(messageType))
        EngineAllocation::Release(params);
    return kNoAnswer;
}

int EngineCallback::ErrorReportScreen(int errorNumber, int defaultAnswer) {
    if (Quiet())
        return defaultAnswer;
    errorInfo* info = catalogueEntry(errorNumber);
    std::string title, description, url;
    long displayFlag = 0;
    if (info) {
        title = info->title();
        // What the failure concerned (the ports that may not be opened, and
        // what to do) follows the catalogue's words.
        const std::string subject = StatusSubject::Of(errorNumber);
        description = WithDialogLineEnds(subject.empty() ? info->desc() : info->desc() + "\n\n" + subject);
        url = info->url();
        displayFlag = info->displayFlag();
        // The entry is released as soon as its texts have been copied into local strings.
        info->Delete();
    }
    expandUrlTemplates(url);
    replaceValue(url, errorNumber);
    // The record's text pointers refer to these local strings, which stay valid only while Send
    // runs.
    auto* params = EngineAllocation::New<ErrorReportParams>();
    *params = ErrorReportParams{errorNumber, title.c_str(), description.c_str(), url.c_str(),
                                static_cast<int32_t>(displayFlag)};
    return Send(EM_ErrorReportScreen, params);
}

int EngineCallback::ConfirmScreen(int index, int* answer, int defaultAnswer) {
    *answer = defaultAnswer;
    if (Quiet())
        return Status::Success;
    DialogTexts dialog;
    if (!dialog.Read(DialogTexts::Kind::Confirmation, index)) {
        EngineLog::Message("Confirmation dialog %d does not exist", index);
        return Status::UnexpectedError;
    }
    auto* params = EngineAllocation::New<DialogParams>();
    *params = DialogParams{dialog.title.c_str(), dialog.text.c_str(), static_cast<int32_t>(dialog.confirmButton),
                           static_cast<int32_t>(dialog.cancelButton)};
    *answer = confirmedBy(Send(EM_ConfirmScreen, params));
    return Status::Success;
}

int EngineCallback::SuccessScreen(int index, int* answer, int defaultAnswer) {
    if (Quiet()) {
        *answer = defaultAnswer;
        return Status::Success;
    }
    DialogTexts dialog;
    if (!DialogTexts::Name(DialogTexts::Kind::Success, index)) {
        EngineLog::Message("Success dialog %d does not exist", index);
        *answer = defaultAnswer;
        return Status::UnexpectedError;
    }
    // Sent before enable is looked at, so the data direction is reset even when the dialog is not
    // shown.
    SetDataDir(0);
    dialog.Read(DialogTexts::Kind::Success, index);
    // An enable of 0 means the dialog is not shown, and the call returns success at once.
    if (dialog.enable == 0)
        return Status::Success;
    auto* params = EngineAllocation::New<DialogParams>();
    *params = DialogParams{dialog.title.c_str(), dialog.text.c_str(), static_cast<int32_t>(dialog.confirmButton),
                           static_cast<int32_t>(dialog.cancelButton)};
    *answer = confirmedBy(Send(EM_SuccessScreen, params));
    // The browser opens only for a confirmed dialog that has a configured link, once its templates
    // are expanded.
    if (*answer == 1 && !dialog.url.empty()) {
        expandUrlTemplates(dialog.url);
        OpenURLInBrowser(dialog.url.c_str());
    }
    return Status::Success;
}

void EngineCallback::SetLinkState(int state) {
    // Integer states travel in the pointer argument itself, not in an allocated record.
    Send(EM_SetLinkState, reinterpret_cast<void*>(static_cast<intptr_t>(state)));
}

void EngineCallback::SetINetState(int state) {
    Send(EM_SetINetState, reinterpret_cast<void*>(static_cast<intptr_t>(state)));
}

void EngineCallback::SetDataDir(int direction) {
    Send(EM_SetDataDir, reinterpret_cast<void*>(static_cast<intptr_t>(direction)));
}

bool EngineCallback::ProgressDue(int percent, int secondsRemaining) {
    std::lock_guard<std::mutex> guard(m_progressLock);
    const uint64_t now = m_clock.NowMs();
    // Zero or -1 seconds and 100 percent mark a start or an end, and these skip the interval; even
    // so, an unchanged pair is never resent.
    const bool forced = secondsRemaining == 0 || secondsRemaining == -1 || percent == 100;
    // What the program shows already is never sent again: each message holds
    // up the sending thread (the flash thread, between blocks) until the
    // window has handled it.
    const bool unchanged = m_progressSent && percent == m_lastPercent && secondsRemaining == m_lastSeconds;
    // Any other changed value goes out on the first send, or once more than kProgressIntervalMs
    // has passed since the last send; a refused value is not stored, so it is never sent later.
    const bool due = !unchanged && (forced || !m_progressSent || now - m_lastSentMs > kProgressIntervalMs);
    if (due) {
        m_progressSent = true;
        m_lastPercent = percent;
        m_lastSeconds = secondsRemaining;
        m_lastSentMs = now;
    }
    return due;
}

void EngineCallback::Progress(int phase, int percent, int secondsRemaining) {
    if (!ProgressDue(percent, secondsRemaining))
        return;
    auto* params = EngineAllocation::New<ProgressParams>();
    *params = ProgressParams{phase, percent, secondsRemaining};
    Send(EM_Progress, params);
}

void EngineCallback::SetProgressText(const char* text) {
    // The text is copied with the engine allocator because the program frees it along with the
    // record; a null text becomes an empty string.
    Send(EM_SetProgressText, EngineAllocation::CopyText(text));
}

void EngineCallback::DoQuit() {
    Send(EM_DoQuit, nullptr);
}

void EngineCallback::Reserved() {}

void EngineCallback::CommandComplete(int result) {
    Send(EM_CommandComplete, reinterpret_cast<void*>(static_cast<intptr_t>(result)));
}

void EngineCallback::CreateShortCut(const char* path) {
    Send(EM_CreateShortCut, EngineAllocation::CopyText(path));
}

void EngineCallback::RemoveShortCut() {
    Send(EM_RemoveShortCut, nullptr);
}
