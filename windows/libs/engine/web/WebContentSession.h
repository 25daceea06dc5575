#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"

#include <cstdint>
#include <functional>
#include <string>

class Clock;
class ContentScript;
class ContentWriter;
class FileLocation;
class RecordQueue;
class ServerMessage;
class ZirAziDownloadTask;

// One web content session, run on the engine task's thread ("Engine"): a
// writing script ("S") downloads the image that the server's message names
// and writes it onto the cartridge while it arrives, or puts it into a file
// (to disk); a reading script ("R") uploads the toy's assessment log, or puts
// it into a file (AssessmentUpload).
//
// Writing onto the cartridge: the download starts at once while the station
// is opened; the server's message and the image's first record are awaited
// before anything on the cartridge is touched (content larger than the
// cartridge ends with 177, an image refused at its start with its failure,
// without an erase); the user agrees to the erase when the cartridge holds
// content (a refusal opens "cancel-on-erase-url" and ends with 110); every
// record is written as it arrives, by what changed (ContentWriter: sectors
// that hold the content already are left alone, so a session run again after
// a cut goes on where the last one left the cartridge right) or onto the
// cartridge erased whole; the information block window goes on last of all,
// and only once the image's end record came; a check
// point, "progress-text-complete" and success dialog 2 (then the message's
// "success" page) close it. The result is reported to the message's "log"
// address ("%value%" and the address templates filled in) unless the station
// could not be opened, the user refused the erase or the session was stopped.
class QV_ENGINE_API WebContentSession {
public:
    // How far the station's writes may run behind the download: the rest of
    // the image waits in the record queue, whose bound the download obeys.
    static constexpr uint64_t kWriteBacklogBytes = 256 * 1024;
    // The to-disk progress total when the message gives no "cartsize".
    static constexpr uint64_t kDefaultDiskTotal = 0x400000;
    // How long the session waits for a record before it looks around again.
    static constexpr unsigned long kPopTimeoutMs = 1000;
    // The success dialog of content written ("download-").
    static constexpr int kWrittenDialog = 2;

    WebContentSession(EngineReporter& callback, CartridgeServices& services, Clock& clock,
                      std::function<bool()> stopRequested);

    // Runs the session on the calling thread and returns its result: 110, 240
    // when a shutdown stopped it, or the error number.
    int run(const ContentScript& script, bool toCartridge, const FileLocation& outputFile);

private:
    using RecordHandler = std::function<int(ZPKRecord&)>;
    enum class Awaited { Message, Content };

    int cartridgeSession();
    int readingSession(bool toServer, const FileLocation& outputFile);
    int diskSession(const FileLocation& outputFile);
    int writeContent(ZirAziDownloadTask& download, RecordQueue& queue, bool& refused);
    // Writes every record as it comes, the information block last.
    int writeRecords(ZirAziDownloadTask& download, RecordQueue& queue, ContentWriter& content);
    int finishWriting(const ServerMessage& message);
    int prepareCartridge();
    int await(ZirAziDownloadTask& download, Awaited what);
    int takeRecords(ZirAziDownloadTask& download, RecordQueue& queue, const RecordHandler& handle);
    void reportResult(ZirAziDownloadTask& download, int result);
    void openConfiguredPage(const char* key);
    // When the name is shown: at once, or behind the station work queued
    // before it.
    enum class TextTiming { Now, AfterQueuedWork };
    void showDisplayName(TextTiming timing);
    bool stopping();

    EngineReporter& m_callback;
    CartridgeServices& m_services;
    Clock& m_clock;
    std::function<bool()> m_stopRequested;
    const ContentScript* m_script = nullptr;
    uint64_t m_cartridgeBytes = 0;
};
