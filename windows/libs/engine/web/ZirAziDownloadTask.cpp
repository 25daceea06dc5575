/*
 * Runs one session's download on its own thread. Task fetches the server message and marks it
 * arrived, then fetches the "zpk" content through a ContentStream that feeds the record queue, and
 * a replacement file when one is given. Arrival states sit behind a mutex and a condition
 * variable, which the session thread waits on while Task sets them. Every blocking step ends
 * through stopping(): the HTTP connection polls it, and ShutdownThread raises it, closes the queue
 * and joins the thread.
 */
#include "engine/web/ZirAziDownloadTask.h"

#include "engine/core/EngineLog.h"
#include "engine/images/FileImageSink.h"
#include "engine/web/ContentStream.h"
#include "engine/web/RecordQueue.h"
#include "engine/web/ServerMessageParser.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/http/TransferLimit.h"
#include "utils/http/WebAddress.h"

#include <chrono>
#include <cstring>
#include <optional>

namespace {

// The largest unsigned 32-bit value; the destructor and finish() pass it as the shutdown wait.
constexpr unsigned long kNoLimit = 0xFFFFFFFFul;

// Inclusive range, so redirects and 304 also count as answered; 404 or 500 do not.
bool answered(int status) {
    return status >= 200 && status <= 304;
}

// Only web addresses are fetched; a script or message naming anything else
// fails the fetch.
bool fetchable(const std::string& address, const char* what) {
    if (WebAddress::IsWeb(address))
        return true;
    EngineLog::Message("ZirAziDownloadTask - the %s address <%s> is not a web address", what, address.c_str());
    return false;
}

} // namespace

ZirAziDownloadTask::ZirAziDownloadTask(EngineReporter& callback, Clock& clock, std::string address, RecordQueue& queue,
                                       FileLocation outputFile, std::function<bool()> stopRequested)
    : CThreadingObject(nullptr, const_cast<char*>("ZirAziDownloadTask")),
      m_callback(callback),
      m_clock(clock),
      m_address(std::move(address)),
      m_queue(queue),
      m_outputFile(std::move(outputFile)),
      m_stopRequested(std::move(stopRequested)) {
    // The connection polls this predicate, so a cancel, a thread shutdown or a session stop each
    // break off a running GET.
    m_http.cancelWhen([this] { return stopping(); });
}

ZirAziDownloadTask::~ZirAziDownloadTask() {
    // Joins the thread before the members Task uses are destroyed.
    ShutdownThread(kNoLimit);
}

bool ZirAziDownloadTask::stopping() {
    // m_stopRequested may be empty, so it is tested before it is called.
    return m_cancelled || ShutdownRequested() || (m_stopRequested && m_stopRequested());
}

void ZirAziDownloadTask::ShutdownThread(unsigned long timeoutMs) {
    // Raised before the join so that the connection's cancel check sees it, and the queue is
    // closed so that a push waiting for room wakes.
    m_cancelled = true;
    m_queue.close();
    CThreadingObject::ShutdownThread(timeoutMs);
    // The connection stays usable for the session's report.
    if (!Running())
        m_cancelled = false;
}

// Only the first change away from Pending sticks. After onFirstRecord has set content Ready,
// Task's later Failed leaves it Ready. Waiters are notified in every case.
void ZirAziDownloadTask::setArrival(Arrival& arrival, Arrival state) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (arrival == Arrival::Pending)
        arrival = state;
    m_stateChanged.notify_all();
}

ZirAziDownloadTask::Arrival ZirAziDownloadTask::waitFor(const Arrival& arrival, unsigned long timeoutMs) {
    std::unique_lock<std::mutex> lock(m_stateLock);
    // The predicate guards against spurious wakeups; on timeout the state is returned still
    // Pending.
    m_stateChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return arrival != Arrival::Pending; });
    return arrival;
}

ZirAziDownloadTask::Arrival ZirAziDownloadTask::waitForMessage(unsigned long timeoutMs) {
    return waitFor(m_messageArrival, timeoutMs);
}

ZirAziDownloadTask::Arrival ZirAziDownloadTask::waitForContent(unsigned long timeoutMs) {
    return waitFor(m_contentArrival, timeoutMs);
}

unsigned long ZirAziDownloadTask::Task(void*) {
    long timeout = 0;
    // Only a positive configured value replaces the connection's timeout; zero, a negative value
    // or no setting leaves it as it is.
    if (config::main().getValue("acp-timeout", timeout) == Status::Success && timeout > 0)
        m_http.timeout(static_cast<unsigned long>(timeout));
    m_callback.SetINetState(EngineCallback::kInternetBusy);
    int result = fetchMessage();
    // Set before the content fetch, so the session can read the message while the image is still
    // loading.
    setArrival(m_messageArrival, result == Status::Success ? Arrival::Ready : Arrival::Failed);
    if (result == Status::Success)
        result = stopping() ? Status::Stopped : fetchContent();
    // An image without records has begun (and ended) as well.
    setArrival(m_contentArrival, result == Status::Success ? Arrival::Ready : Arrival::Failed);
    m_callback.SetINetState(EngineCallback::kInternetIdle);
    // No record comes any more: the session need not wait to learn so.
    m_queue.close();
    // Becomes the thread's exit code, which finish() reads back through LastExitCode.
    return static_cast<unsigned long>(result);
}

int ZirAziDownloadTask::finish() {
    ShutdownThread(kNoLimit);
    return static_cast<int>(LastExitCode());
}

int ZirAziDownloadTask::fetchMessage() {
    if (!fetchable(m_address, "session"))
        return Status::FetchOrFileCreateFailed;
    // The parser fills m_message from the response body as it arrives.
    ServerMessageParser parser(m_message, m_address);
    const int status = m_http.get(m_address, nullptr, &parser);
    // A cancelled GET counts as a stop, not as a failed fetch.
    if (stopping())
        return Status::Stopped;
    if (!answered(status) || parser.result() != Status::Success) {
        EngineLog::Message("ZirAziDownloadTask - no server message from <%s> (status %d)", m_address.c_str(), status);
        // Nor is a message that came with a failure status.
        m_message.clear();
        return Status::FetchOrFileCreateFailed;
    }
    return Status::Success;
}

int ZirAziDownloadTask::fetchContent() {
    const std::string address = m_message.url("zpk");
    if (address.empty()) {
        EngineLog::Message("ZirAziDownloadTask - the server message names no content");
        return Status::FetchOrFileCreateFailed;
    }
    if (!fetchable(address, "content"))
        return Status::FetchOrFileCreateFailed;
    // With no output file the stream only feeds the record queue.
    if (m_outputFile.IsEmpty())
        return fetchContentInto(address, nullptr);
    // The output file is replaced only by a whole image.
    FileReplacement replacement(m_outputFile, FileReplacement::Folder::Any);
    if (!replacement.IsOpen()) {
        EngineLog::Message("ZirAziDownloadTask - no file can be made beside '%s': %s", m_outputFile.Path().c_str(),
                           std::strerror(replacement.SystemError()));
        return Status::FetchOrFileCreateFailed;
    }
    int result = fetchContentInto(address, &replacement);
    // The replacement is committed only after a whole image. A failed commit turns success into a
    // fetch failure.
    if (result == Status::Success && !replacement.Commit())
        result = Status::FetchOrFileCreateFailed;
    return result;
}

int ZirAziDownloadTask::fetchContentInto(const std::string& address, FileReplacement* file) {
    // A file sink exists only for a to-disk download.
    std::optional<FileImageSink> sink;
    if (file) {
        sink.emplace(*file);
        if (sink->open() != Status::Success)
            return Status::FetchOrFileCreateFailed;
    }
    ContentStream stream(m_queue, sink ? &*sink : nullptr, [this] { return stopping(); });
    // Fires when the first record is accepted, long before the transfer ends, so the session can
    // start writing while the download goes on.
    stream.onFirstRecord([this] { setArrival(m_contentArrival, Arrival::Ready); });
    TransferLimit limit(m_clock);
    limit.SetMinimumRate(TransferLimit::ConfiguredRate());
    // The rate limit is attached only for the content request and taken off again, because it is a
    // local; the message fetch and report() run without it.
    m_http.limitBy(&limit);
    const int status = m_http.get(address, nullptr, &stream);
    m_http.limitBy(nullptr);
    // The order of checks matters: a stop wins, then a file error, then a refused record (which
    // keeps its own status even if the transfer also broke), then slowness, then the HTTP status.
    if (stopping())
        return Status::Stopped;
    if (stream.fileResult() != Status::Success)
        return stream.fileResult();
    // An early finish() here only detects a refused record; the image is judged whole only after
    // the drain.
    if (stream.finish() == Status::ImageRecordInvalid)
        return imageFailure(address, Status::ImageRecordInvalid);
    if (limit.Tripped()) {
        EngineLog::Message("ZirAziDownloadTask - the content <%s> came too slowly: %s", address.c_str(),
                           limit.Reason().c_str());
        return Status::FetchOrFileCreateFailed;
    }
    if (!answered(status)) {
        EngineLog::Message("ZirAziDownloadTask - the content <%s> could not be fetched (status %d)", address.c_str(),
                           status);
        return Status::FetchOrFileCreateFailed;
    }
    // What waited for room in the record queue follows now.
    const int drained = stream.drain();
    if (drained == Status::Stopped || stopping())
        return Status::Stopped;
    // Only this drain failure is returned as it stands; any other outcome falls through to
    // finish(), which decides whether the end record came.
    if (drained == Status::FileWriteShortOrXmlMalformed)
        return drained;
    const int image = stream.finish();
    if (image != Status::Success)
        return imageFailure(address, image);
    // For a to-disk download the sink's close result becomes the task's result.
    return sink ? sink->close() : Status::Success;
}

// A record the image format refuses is the image's fault, not the
// connection's (a retry brings the same): it keeps its own status. A stream
// that ended short is a failed fetch.
int ZirAziDownloadTask::imageFailure(const std::string& address, int image) {
    EngineLog::Message("ZirAziDownloadTask - the content <%s> ended before the image's end record (%d)",
                       address.c_str(), image);
    // ImageRecordInvalid passes through unchanged; any other image status, such as a stream that
    // ended short, becomes a fetch failure.
    return image == Status::ImageRecordInvalid ? image : Status::FetchOrFileCreateFailed;
}

void ZirAziDownloadTask::report(const std::string& address) {
    // Addresses that are not web addresses are logged and skipped. The report's status is only
    // logged, never returned.
    if (!fetchable(address, "report"))
        return;
    const int status = m_http.get(address, nullptr, nullptr);
    EngineLog::Message("ZirAziDownloadTask - reported to <%s> (status %d)", address.c_str(), status);
}
