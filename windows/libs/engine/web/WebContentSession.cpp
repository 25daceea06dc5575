#include "engine/web/WebContentSession.h"

#include "engine/core/EngineLog.h"
#include "engine/core/ProgressText.h"
#include "engine/core/UrlExpansion.h"
#include "engine/flash/ContentWriter.h"
#include "engine/flash/ProgressEstimator.h"
#include "engine/web/AssessmentUpload.h"
#include "engine/web/ContentScript.h"
#include "engine/web/InformationBlockHold.h"
#include "engine/web/RecordQueue.h"
#include "engine/web/ServerMessage.h"
#include "engine/web/ZirAziDownloadTask.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"

#include <algorithm>

namespace {

constexpr unsigned long kNoLimit = 0xFFFFFFFFul;
// The phase of a web download's progress messages.
constexpr int kDownloadPhase = 1;
// The first percent of a to-disk download's bar stand for the request.
constexpr double kDiskProgressStart = 2;

} // namespace

WebContentSession::WebContentSession(EngineReporter& callback, CartridgeServices& services, Clock& clock,
                                     std::function<bool()> stopRequested)
    : m_callback(callback), m_services(services), m_clock(clock), m_stopRequested(std::move(stopRequested)) {}

bool WebContentSession::stopping() {
    return m_stopRequested && m_stopRequested();
}

int WebContentSession::run(const ContentScript& script, bool toCartridge, const FileLocation& outputFile) {
    m_script = &script;
    // Nothing of this session is queued yet: the name is shown at once, so
    // that it is up before any failure is reported.
    showDisplayName(TextTiming::Now);
    if (script.address().empty())
        return Status::ScriptUnreadable;
    switch (script.kind()) {
    case ContentScript::WriteSession:
        return toCartridge ? cartridgeSession() : diskSession(outputFile);
    case ContentScript::ReadSession:
        return readingSession(toCartridge, outputFile);
    case ContentScript::UnknownKind:
        break;
    }
    return Status::ScriptMissingOrUnknownKind;
}

void WebContentSession::showDisplayName(TextTiming timing) {
    std::string name = m_script->displayName();
    if (name.empty()) {
        const bool reading = m_script->kind() == ContentScript::ReadSession;
        name = ProgressText(reading ? "progress-text-default-read" : "progress-text-default-write");
    }
    if (timing == TextTiming::Now)
        m_services.ShowRawProgressText(name.c_str(), true);
    else
        m_services.QueueRawProgressText(name.c_str(), true);
}

// ---- onto the cartridge ---------------------------------------------------------

int WebContentSession::cartridgeSession() {
    RecordQueue queue;
    ZirAziDownloadTask download(m_callback, m_clock, m_script->address(), queue, FileLocation(), m_stopRequested);
    download.Run();
    int result = prepareCartridge();
    // The server hears of the result only once the station was ready for it.
    bool report = result == Status::Success;
    if (result == Status::Success) {
        bool refused = false;
        result = writeContent(download, queue, refused);
        report = !refused;
    }
    download.ShutdownThread(kNoLimit);
    if (report && result != Status::Stopped && !stopping())
        reportResult(download, result);
    return result;
}

int WebContentSession::prepareCartridge() {
    m_services.QueueProgressText("progress-text-linker", false);
    int result = m_services.OpenLinker();
    if (result != Status::Success)
        return result;
    showDisplayName(TextTiming::AfterQueuedWork);
    m_services.QueueProgressText("progress-text-statuscheck", false);
    CartridgeStatus status;
    result = m_services.GetCartridgeStatus(status);
    m_cartridgeBytes = uint64_t(status.flashSizeKiB) * 1024;
    return result;
}

int WebContentSession::writeContent(ZirAziDownloadTask& download, RecordQueue& queue, bool& refused) {
    // Nothing on the cartridge is touched before the server has said what
    // comes: content that cannot fit must not cost the cartridge's content.
    int result = await(download, Awaited::Message);
    if (result != Status::Success)
        return result;
    const ServerMessage& message = download.message();
    const int32_t needed = message.size("zpk");
    if (needed != ServerMessage::kNoSize && static_cast<uint64_t>(needed) > m_cartridgeBytes) {
        EngineLog::Message("WebContentSession - the content needs %d bytes, the cartridge holds %llu", needed,
                           static_cast<unsigned long long>(m_cartridgeBytes));
        return Status::ContentTooBig;
    }
    // Nor before the image has begun: a stream refused at its start (no
    // image, a record no cartridge could hold) leaves it as it was.
    result = await(download, Awaited::Content);
    if (result != Status::Success)
        return result;
    result = m_services.ConfirmErase(refused);
    if (result != Status::Success)
        return result;
    if (refused) {
        openConfiguredPage("cancel-on-erase-url");
        return Status::Success;
    }
    // A change-only write holds the information block's sectors back itself;
    // a full one holds the window's bytes (InformationBlockHold).
    ContentWriter content(m_services);
    if ((result = content.Begin()) != Status::Success)
        return result;
    showDisplayName(TextTiming::AfterQueuedWork);
    m_services.StartTransferProgress(needed == ServerMessage::kNoSize ? m_cartridgeBytes : uint64_t(needed));
    // The time left waits for the download as well as for the station.
    m_services.SetTransferSupply([&queue] { return queue.arrivedBytes(); });
    result = writeRecords(download, queue, content);
    m_services.SetTransferSupply(nullptr);
    return result == Status::Success ? finishWriting(message) : result;
}

int WebContentSession::writeRecords(ZirAziDownloadTask& download, RecordQueue& queue, ContentWriter& content) {
    InformationBlockHold hold;
    const int result = takeRecords(download, queue, [&](ZPKRecord& record) {
        const int written = content.ChangeOnly() ? content.Write(record) : hold.pass(record, m_services);
        return written == Status::Success ? m_services.WaitForWrites(kWriteBacklogBytes, m_stopRequested) : written;
    });
    // The information block goes on last, and only onto a complete image.
    if (result != Status::Success)
        return result;
    return content.ChangeOnly() ? content.Finish() : hold.writeHeld(m_services);
}

int WebContentSession::await(ZirAziDownloadTask& download, Awaited what) {
    for (;;) {
        if (stopping())
            return Status::Stopped;
        const ZirAziDownloadTask::Arrival arrival =
            what == Awaited::Message ? download.waitForMessage(kPopTimeoutMs) : download.waitForContent(kPopTimeoutMs);
        switch (arrival) {
        case ZirAziDownloadTask::Arrival::Ready:
            return Status::Success;
        case ZirAziDownloadTask::Arrival::Failed:
            return download.finish();
        case ZirAziDownloadTask::Arrival::Pending:
            break;
        }
    }
}

int WebContentSession::finishWriting(const ServerMessage& message) {
    if (stopping())
        return Status::Stopped;
    const int result = m_services.Flush();
    if (result != Status::Success)
        return result;
    // Nothing is queued any more: the text is shown at once, so that the
    // engine's end cannot drop it from the station work queue.
    m_services.ShowProgressText("progress-text-complete", true);
    int answer = 1;
    m_callback.SuccessScreen(kWrittenDialog, &answer, 1);
    if (answer == 1)
        m_services.OpenURL(message.url("success").c_str());
    return result;
}

void WebContentSession::reportResult(ZirAziDownloadTask& download, int result) {
    std::string address = download.message().url("log");
    if (address.empty())
        return;
    expandUrlTemplates(address);
    replaceValue(address, result);
    download.report(address);
}

void WebContentSession::openConfiguredPage(const char* key) {
    std::string address;
    if (config::main().getValue(key, address) != Status::Success || address.empty())
        return;
    expandUrlTemplates(address);
    m_services.OpenURL(address.c_str());
}

// ---- reading the toy's log ----------------------------------------------------------

// The station is prepared as for writing, with no erase; the upload reads
// and sends (or saves) the log.
int WebContentSession::readingSession(bool toServer, const FileLocation& outputFile) {
    const int result = prepareCartridge();
    if (result != Status::Success)
        return result;
    AssessmentUpload upload(m_callback, m_services, m_stopRequested);
    return upload.run(m_script->address(), toServer, outputFile);
}

// ---- shared ---------------------------------------------------------------------

// Hands every record of the download to handle (and releases it), until the
// download has ended and its last record is taken: then the download's
// result. A failure of handle, or a stop, ends it at once.
int WebContentSession::takeRecords(ZirAziDownloadTask& download, RecordQueue& queue, const RecordHandler& handle) {
    for (;;) {
        if (stopping())
            return Status::Stopped;
        Ref<ZPKRecord> record = queue.pop(kPopTimeoutMs);
        if (!record) {
            if (queue.drained())
                return download.finish();
            continue;
        }
        if (record->isEnd())
            continue;
        const int handled = handle(*record);
        if (handled != Status::Success)
            return handled;
    }
}

// ---- into a file ------------------------------------------------------------------

int WebContentSession::diskSession(const FileLocation& outputFile) {
    RecordQueue queue;
    ZirAziDownloadTask download(m_callback, m_clock, m_script->address(), queue, outputFile, m_stopRequested);
    download.Run();
    m_callback.Progress(kDownloadPhase, 1, 0);
    ProgressEstimator estimator(m_clock);
    uint64_t received = 0;
    bool first = true;
    // The bar counts the bytes that came, wherever they belong: records far
    // apart on the cartridge do not make it jump.
    int result = takeRecords(download, queue, [&](ZPKRecord& record) {
        if (first) {
            first = false;
            const int32_t size = download.message().size("zpk");
            estimator.SetRange(0, static_cast<double>(size == ServerMessage::kNoSize ? kDefaultDiskTotal : size));
            estimator.SetPhase(kDiskProgressStart);
        }
        received += record.length;
        estimator.SetCurrent(static_cast<double>(received));
        m_callback.Progress(kDownloadPhase, static_cast<int>(estimator.Percent()), estimator.SecondsLeft());
        return Status::Success;
    });
    download.ShutdownThread(kNoLimit);
    if (result == Status::Success)
        m_callback.Progress(kDownloadPhase, 100, 0);
    return result;
}
