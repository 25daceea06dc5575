/*
 * Turns engine requests into the plain values of EngineCallback, deciding before the program is
 * asked what quiet mode, the error catalogue and the dialog tables make of each. Error reports
 * take their catalogue entry, append the failure's subject and expand the help address. Dialogs
 * read their texts by index and reduce the reply to 1 or 0. Progress passes through ProgressDue,
 * the only state shared between calls (the last values sent, under a lock). The other operations
 * forward straight to the program, turning null texts into empty ones.
 */
#include "engine/core/EngineReporter.h"

#include "engine/core/DialogTexts.h"
#include "engine/core/EngineLog.h"
#include "engine/core/UrlExpansion.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/errors/StatusSubject.h"
#include "utils/errors/errorInfo.h"
#include "utils/http/OpenURLInBrowser.h"
#include "utils/threads/Clock.h"

#include <string>
#include <utility>

namespace {

// The catalogue entry of an error, or of 130 when it has none.
errorInfo* catalogueEntry(int errorNumber) {
    errorInfo* info = nullptr;
    configEngine& catalogue = config::errors();
    // An unknown number falls back to the UnexpectedError entry; if that lookup fails too, info
    // stays null and the program gets empty texts with flag 0.
    if (catalogue.getError(errorNumber, &info) != Status::Success)
        catalogue.getError(Status::UnexpectedError, &info);
    return info;
}

// Only the confirming answer confirms: a dialog nobody answered (-1: no
// window, or the program is ending) must not erase a cartridge or open a page.
int confirmedBy(int reply) {
    return reply == 1 ? 1 : 0;
}

DialogParams dialogOf(const DialogTexts& texts) {
    return DialogParams{texts.title, texts.text, static_cast<int32_t>(texts.confirmButton),
                        static_cast<int32_t>(texts.cancelButton)};
}

} // namespace

// Delegates with the system clock and interactive mode, so only the three-argument constructor can
// make a quiet reporter or use another clock.
EngineReporter::EngineReporter(EngineCallback& program) : EngineReporter(program, Clock::System()) {}

EngineReporter::EngineReporter(EngineCallback& program, Clock& clock, Mode mode)
    : m_program(program), m_clock(clock), m_mode(mode) {}

int EngineReporter::ErrorReportScreen(int errorNumber, int defaultAnswer) {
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
        // With a subject, the catalogue's description and the subject are joined by a blank line
        // before the line ends are converted for the dialog.
        description = WithDialogLineEnds(subject.empty() ? info->desc() : info->desc() + "\n\n" + subject);
        url = info->url();
        displayFlag = info->displayFlag();
        // The entry is released as soon as its texts are copied; everything sent on is owned by
        // the params.
        info->Delete();
    }
    // Runs even without an entry: an empty address stays empty, and each "%value%" in the help
    // page becomes the error number, e.g. 138.
    expandUrlTemplates(url);
    replaceValue(url, errorNumber);
    return m_program.ErrorReportScreen(ErrorReportParams{errorNumber, std::move(title), std::move(description),
                                                         std::move(url), static_cast<int32_t>(displayFlag)});
}

int EngineReporter::ConfirmScreen(int index, int* answer, int defaultAnswer) {
    *answer = defaultAnswer;
    if (Quiet())
        return Status::Success;
    DialogTexts dialog;
    if (!dialog.Read(DialogTexts::Kind::Confirmation, index)) {
        EngineLog::Message("Confirmation dialog %d does not exist", index);
        return Status::UnexpectedError;
    }
    *answer = confirmedBy(m_program.ConfirmScreen(dialogOf(dialog)));
    return Status::Success;
}

int EngineReporter::SuccessScreen(int index, int* answer, int defaultAnswer) {
    if (Quiet()) {
        *answer = defaultAnswer;
        return Status::Success;
    }
    DialogTexts dialog;
    // Name only checks that the index exists; the texts are read after SetDataDir(0) has gone to
    // the program.
    if (!DialogTexts::Name(DialogTexts::Kind::Success, index)) {
        EngineLog::Message("Success dialog %d does not exist", index);
        *answer = defaultAnswer;
        return Status::UnexpectedError;
    }
    SetDataDir(0);
    dialog.Read(DialogTexts::Kind::Success, index);
    if (dialog.enable == 0)
        return Status::Success;
    *answer = confirmedBy(m_program.SuccessScreen(dialogOf(dialog)));
    // The page opens only on a confirmed reply, after its templates are expanded; "%value%" is not
    // replaced here.
    if (*answer == 1 && !dialog.url.empty()) {
        expandUrlTemplates(dialog.url);
        OpenURLInBrowser(dialog.url.c_str());
    }
    return Status::Success;
}

void EngineReporter::SetLinkState(int state) {
    m_program.SetLinkState(state);
}

void EngineReporter::SetINetState(int state) {
    m_program.SetINetState(state);
}

void EngineReporter::SetDataDir(int direction) {
    m_program.SetDataDir(direction);
}

bool EngineReporter::ProgressDue(int percent, int secondsRemaining) {
    // Several engine threads may report at once; the lock makes the check and the update of the
    // last values one step, so two threads cannot both pass on the same change.
    std::lock_guard<std::mutex> guard(m_progressLock);
    const uint64_t now = m_clock.NowMs();
    const bool forced = secondsRemaining == 0 || secondsRemaining == -1 || percent == 100;
    // What the program shows already is never sent again: each message holds
    // up the sending thread (the flash thread, between blocks) until the
    // window has handled it.
    const bool unchanged = m_progressSent && percent == m_lastPercent && secondsRemaining == m_lastSeconds;
    // Example: 40 sent at 1000 ms; 41 at 1200 ms is held back (200 is not over 333), 41 at 1400 ms
    // goes out, 100 goes out at once, and a second 100 does not.
    const bool due = !unchanged && (forced || !m_progressSent || now - m_lastSentMs > kProgressIntervalMs);
    if (due) {
        m_progressSent = true;
        m_lastPercent = percent;
        m_lastSeconds = secondsRemaining;
        m_lastSentMs = now;
    }
    return due;
}

void EngineReporter::Progress(int phase, int percent, int secondsRemaining) {
    // The program is called after the lock is released, so the wait for the window does not happen
    // under the lock.
    if (ProgressDue(percent, secondsRemaining))
        m_program.Progress(ProgressParams{phase, percent, secondsRemaining});
}

void EngineReporter::SetProgressText(const char* text) {
    m_program.SetProgressText(text ? text : "");
}

void EngineReporter::DoQuit() {
    m_program.DoQuit();
}

void EngineReporter::CommandComplete(int result) {
    m_program.CommandComplete(result);
}

void EngineReporter::CreateShortCut(const char* path) {
    m_program.CreateShortCut(path ? path : "");
}

void EngineReporter::RemoveShortCut() {
    m_program.RemoveShortCut();
}
