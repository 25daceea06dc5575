#pragma once

#include "engine/core/EngineExport.h"
#include "engine/core/EngineReporter.h"
#include "engine/core/RefCounted.h"
#include "engine/core/SharedBytes.h"
#include "engine/core/ZPKRecord.h"
#include "engine/flash/CartridgeServices.h"
#include "engine/web/ServerMessage.h"

#include <cstdint>
#include <functional>
#include <string>

class FileLocation;
class http;

// The reading session of a content script ("R"): reads the toy's assessment
// log from the cartridge and sends it to the maker's server, or puts it into
// a file. Runs on the engine task's thread once the station is open and the
// cartridge looked at.
//
// The log is found through the information block (its log descriptor field)
// and sent as a ZPK2 image ("Assessment log", the block's PackageId): the
// first 512 bytes of the information block window, trimmed of erased bytes
// and compressed; then the 8-byte log descriptor; then the log, trimmed and
// compressed. Before the log is read, the server is told of the cartridge
// with an image of the first record alone (to the script's address); its
// answer may warn (the user decides whether to go on), refuse (179 to 184)
// or name the address that takes the full image ("success"). Both requests
// carry the content type "application/tollwickflash".
//
// The child's log goes only to the script's own origin (scheme, host, port)
// or to one named in the setting "upload-allowed-origins"; any other address
// ends the session with 185 and nothing sent. A log descriptor whose log is
// absurdly large or runs past its chip select window is refused (176) before
// anything is read or sized by it.
class QV_ENGINE_API AssessmentUpload {
public:
    static constexpr const char* kContentType = "application/tollwickflash";
    static constexpr const char* kDescription = "Assessment log";
    // How much of the information block window the images carry.
    static constexpr uint32_t kAnnouncedBytes = 512;
    // No toy keeps a log anywhere near this large.
    static constexpr uint64_t kLargestLog = 4 * 1024 * 1024;
    // The confirmation dialogs of the two warnings, and the success dialog.
    static constexpr int kMismatchDialog = 4;
    static constexpr int kSentBeforeDialog = 3;
    static constexpr int kUploadedDialog = 3;

    // Where and how large the log is, as its descriptor says.
    struct LogDescriptor {
        uint32_t address = 0;
        uint64_t size = 0;
    };

    AssessmentUpload(EngineReporter& callback, CartridgeServices& services, std::function<bool()> stopRequested);

    // toServer: announce and upload to scriptAddress's server; otherwise put
    // the full image into outputFile. 110, 240 when stopped, or the error.
    int run(const std::string& scriptAddress, bool toServer, const FileLocation& outputFile);

    // The descriptor's fields: the start address, and count x unit bytes
    // (computed in 64 bits).
    static LogDescriptor Describe(const uint8_t* descriptor);
    // 110 for a log that can be read; 176 (the reason logged) otherwise.
    static int CheckLog(const LogDescriptor& log);
    // The result a message's keyword gives (warnings count as 110).
    static int ResultOf(const ServerMessage& message);
    // The record without its trailing, then its leading, erased bytes (the
    // address moved on by those left out at the front), as a new raw record.
    static Ref<ZPKRecord> Trimmed(uint32_t address, const uint8_t* bytes, size_t length);

private:
    enum class Upload { Announcement, Full };

    int readInformationBlock();
    int readLog();
    int announce(http& client, bool& declined);
    int uploadFull(http& client);
    int save(const FileLocation& outputFile);
    int post(http& client, const std::string& address, Upload what);
    Ref<SharedBytes> image(Upload what);
    bool allowedDestination(const std::string& address) const;
    void showSuccess(bool toServer);
    void openPage(const std::string& address);
    bool stopping() const { return m_stopRequested && m_stopRequested(); }

    EngineReporter& m_callback;
    CartridgeServices& m_services;
    std::function<bool()> m_stopRequested;
    std::string m_scriptAddress;
    ServerMessage m_message; // the latest answer of the server
    Ref<SharedBytes> m_window;
    uint32_t m_descriptorAddress = 0;
    Ref<SharedBytes> m_descriptor;
    LogDescriptor m_log;
    Ref<SharedBytes> m_logBytes;
};
