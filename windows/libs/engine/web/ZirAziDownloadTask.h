#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/web/ServerMessage.h"

#include "utils/files/FileLocation.h"
#include "utils/http/http.h"
#include "utils/threads/CThreadingObject.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class Clock;
class FileReplacement;
class RecordQueue;

// The download of one web content session ("ZirAziDownloadTask"): fetches
// the server message from the session's address, then the content stream the
// message names ("zpk"), and pushes every record of it into the record queue
// while it arrives (what finds the queue full is parsed once there is room,
// see ContentStream). A to-disk download also puts the stream into the output
// file, which replaces an earlier file only once the image arrived whole.
//
// Once the content's body has begun it must keep the minimum download rate
// (TransferLimit::ConfiguredRate, 1 KiB a second over 30 s unless set
// otherwise), so that a server that drips the image cannot hold the session
// for hours; "acp-timeout" stays the bound of each whole request.
//
// Results: 110 once the image arrived up to its end record; 115 when the
// image has a record that the image format or the cartridge map refuses;
// 137 when the message or the content cannot be fetched (a status outside
// 200 to 304, a broken or too slow transfer, a broken or missing message, no
// "zpk" address, an address that is not a web one, or a stream that ends or
// breaks before its end record, or cannot be set aside); 127 when the output
// file cannot be written or the set-aside bytes cannot be read back; 240
// when stopped.
//
// The session makes the task, starts it, reads the message once it is there
// (waitForMessage), waits for the image to begin (waitForContent), pops the
// records and stops the task (ShutdownThread, which also lets go of a
// transfer held up by a silent server within about a second) before it goes.
class QV_ENGINE_API ZirAziDownloadTask : public CThreadingObject {
public:
    enum class Arrival { Pending, Ready, Failed };

    // outputFile empty: no file. stopRequested tells that the whole session
    // is being stopped. clock drives the minimum rate.
    ZirAziDownloadTask(EngineReporter& callback, Clock& clock, std::string address, RecordQueue& queue,
                       FileLocation outputFile, std::function<bool()> stopRequested);
    ~ZirAziDownloadTask() override;

    // Session thread: waits at most timeoutMs for the server message. Once
    // Ready, message() may be read; Failed means the task ends without one.
    Arrival waitForMessage(unsigned long timeoutMs);
    // Session thread: waits at most timeoutMs for the image to begin: Ready
    // once its first record was accepted (or the task ended with 110, the
    // image holding none), Failed when the task ends without that.
    Arrival waitForContent(unsigned long timeoutMs);
    const ServerMessage& message() const { return m_message; }
    // Waits until the thread has ended (it closes the record queue as its
    // last step) and returns the task's result.
    int finish();
    // Session thread, after the task has ended: a GET of the address with the
    // task's HTTP connection; the answer is not used.
    void report(const std::string& address);

    // Also ends a transfer under way and a push waiting for room.
    void ShutdownThread(unsigned long timeoutMs) override;
    unsigned long Task(void* parameter) override;

private:
    int fetchMessage();
    int fetchContent();
    // Into the replacement's new file as well, when given.
    int fetchContentInto(const std::string& address, FileReplacement* file);
    static int imageFailure(const std::string& address, int image);
    bool stopping();
    void setArrival(Arrival& arrival, Arrival state);
    Arrival waitFor(const Arrival& arrival, unsigned long timeoutMs);

    EngineReporter& m_callback;
    Clock& m_clock;
    const std::string m_address;
    RecordQueue& m_queue;
    const FileLocation m_outputFile;
    const std::function<bool()> m_stopRequested;
    ServerMessage m_message;
    http m_http;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    Arrival m_messageArrival = Arrival::Pending;
    Arrival m_contentArrival = Arrival::Pending;
};
