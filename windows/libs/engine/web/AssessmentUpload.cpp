/*
 * Reads an assessment log off a cartridge and either posts it to a web server or writes it to a
 * file, packed as a ZPK2 image. run drives the session in order: readInformationBlock finds the
 * log descriptor's address, announce (server path only) posts an image of the window alone and
 * lets the user back out of a warning, readLog reads and checks the descriptor and then the log,
 * and uploadFull or save sends the full image. Each step stores what it read in members that later
 * steps use, so image(Upload::Full) is only meaningful after readLog has succeeded.
 */
#include "engine/web/AssessmentUpload.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/EngineLog.h"
#include "engine/images/FileImageSink.h"
#include "engine/images/MemoryImageSink.h"
#include "engine/images/ZPK2Writer.h"
#include "engine/station/CartridgeAddress.h"
#include "engine/station/RIB.h"
#include "engine/web/ServerMessageParser.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/errors/Status.h"
#include "utils/http/WebAddress.h"
#include "utils/http/http.h"

#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

constexpr uint32_t kDescriptorBytes = 8;
// The transfer progress: the largest log the old client knew (0x40000) and
// the information block window with the descriptor.
constexpr uint64_t kWindowAndDescriptor = RIB::kWindowSize + kDescriptorBytes;
constexpr uint64_t kExpectedTotal = 0x40000 + kWindowAndDescriptor;
// The log descriptor's start address of a toy without a log.
constexpr uint32_t kNoLogAddress = 0xFFFFFFFF;
// A unit larger than this (2^24 x 256 bytes) is never a real log.
constexpr uint8_t kLargestUnitExponent = 24;

// Maps an exact message text from the server to the status the session ends with.
struct Keyword {
    const char* text;
    int result;
};

// The server's status keywords; the two warnings have been confirmed by the
// time a result is taken from them.
const Keyword kKeywords[] = {
    {"upload_records", Status::UploadRecordsRefused}, {"upload_family", Status::UploadFamilyProblem},
    {"upload_nouser", Status::UploadNoUser},          {"upload_badtoy", Status::UploadToyNotRecognised},
    {"upload_log", Status::UploadLogRefused},         {"child_mismatch_upload_warning", Status::Success},
    {"upload_previous_warning", Status::Success},
};

} // namespace

AssessmentUpload::AssessmentUpload(EngineReporter& callback, CartridgeServices& services,
                                   std::function<bool()> stopRequested)
    : m_callback(callback), m_services(services), m_stopRequested(std::move(stopRequested)) {}

AssessmentUpload::LogDescriptor AssessmentUpload::Describe(const uint8_t* descriptor) {
    LogDescriptor log;
    // Bytes 0 to 3 are the big-endian start address, 4 and 5 a big-endian count stored as one less
    // than its value, and byte 6 the unit exponent; byte 7 is not read here.
    log.address = ByteOrder::BigEndian32(descriptor);
    // Example: a count field of 0x00FF with exponent 2 gives 256 << 10 = 262144 bytes; the largest
    // accepted exponent, 24, with count 65536 gives 2^48, still within 64 bits.
    const uint64_t count = uint64_t(ByteOrder::BigEndian16(descriptor + 4)) + 1;
    const uint8_t exponent = descriptor[6];
    // A shift this large would lose bits: the size is simply absurd then.
    log.size = exponent > kLargestUnitExponent ? UINT64_MAX : count << (8 + exponent);
    return log;
}

int AssessmentUpload::CheckLog(const LogDescriptor& log) {
    if (log.address == 0 || log.address == kNoLogAddress) {
        EngineLog::Message("AssessmentUpload - the log descriptor names no log (0x%08X)", log.address);
        return Status::PlayLogEmpty;
    }
    // Checked before the window test so that an absurd size such as UINT64_MAX cannot wrap the sum
    // chipOffset + size below.
    if (log.size > kLargestLog) {
        EngineLog::Message("AssessmentUpload - the log descriptor names a log of %llu bytes: not a real log",
                           static_cast<unsigned long long>(log.size));
        return Status::PlayLogEmpty;
    }
    const CartridgeAddress place = CartridgeAddress::Map(log.address);
    // The whole log must lie inside one chip select window, counted from the address's offset
    // within it.
    if (!place.InMap() || place.chipOffset + log.size > CartridgeAddress::kWindowSize) {
        EngineLog::Message("AssessmentUpload - the log of %llu bytes at 0x%08X runs past its chip select window",
                           static_cast<unsigned long long>(log.size), log.address);
        return Status::PlayLogEmpty;
    }
    return Status::Success;
}

int AssessmentUpload::ResultOf(const ServerMessage& message) {
    // An answer without a keyword counts as success only when it names a "success" address; a
    // keyword must match an entry exactly, or the answer is unexpected.
    if (message.msg().empty())
        return message.url("success").empty() ? Status::UploadUnexpectedAnswer : Status::Success;
    for (const Keyword& keyword : kKeywords) {
        if (message.msg() == keyword.text)
            return keyword.result;
    }
    return Status::UploadUnexpectedAnswer;
}

Ref<ZPKRecord> AssessmentUpload::Trimmed(uint32_t address, const uint8_t* bytes, size_t length) {
    // Example: FF FF 12 34 FF at 0x1000 becomes 12 34 at 0x1002; an all-0xFF range leaves an empty
    // record at the unchanged address.
    while (length > 0 && bytes[length - 1] == 0xFF)
        --length;
    size_t leading = 0;
    while (leading < length && bytes[leading] == 0xFF)
        ++leading;
    return ZPKRecord::CreateRaw(address + static_cast<uint32_t>(leading),
                                SharedBytes::Copy(bytes + leading, length - leading));
}

int AssessmentUpload::run(const std::string& scriptAddress, bool toServer, const FileLocation& outputFile) {
    m_scriptAddress = scriptAddress;
    // The total is an estimate until readLog knows the real log size and updates it.
    m_services.StartTransferProgress(kExpectedTotal);
    int result = readInformationBlock();
    if (result != Status::Success)
        return result;

    http client;
    long timeout = 0;
    // client.timeout is called only when the setting exists and is positive.
    if (config::main().getValue("acp-timeout", timeout) == Status::Success && timeout > 0)
        client.timeout(static_cast<unsigned long>(timeout));
    client.cancelWhen(m_stopRequested);
    bool declined = false;
    if (toServer) {
        result = announce(client, declined);
        // A declined warning ends the session with Success, without reading the log or sending
        // anything more.
        if (result != Status::Success || declined)
            return result;
    }
    // The log is read only after the server has accepted the announcement, so a refusal costs no
    // log read.
    result = readLog();
    if (result == Status::Success)
        result = toServer ? uploadFull(client) : save(outputFile);
    if (result == Status::Success)
        showSuccess(toServer);
    return result;
}

int AssessmentUpload::readInformationBlock() {
    Ref<ZPKRecord> window = ZPKRecord::Create();
    window->address = RIB::kWindowAddress;
    window->length = RIB::kWindowSize;
    const int result = m_services.ReadBlock(*window);
    if (result != Status::Success)
        return result;
    m_window = window->data();
    // The window must pass validation before any field, such as the descriptor address or the
    // PackageId, is taken from it.
    if (!RIB::isValid(m_window->data(), m_window->size())) {
        EngineLog::Message("Unable to validate RIB read from cartridge");
        return Status::CartridgeContentNotRecognised;
    }
    m_descriptorAddress = RIB::logDescriptorAddress(m_window->data());
    if (m_descriptorAddress == RIB::kNoLog) {
        EngineLog::Message("Assesment log not supported on this playpack/toy");
        return Status::ToyKeepsNoLog;
    }
    return Status::Success;
}

int AssessmentUpload::readLog() {
    Ref<ZPKRecord> descriptor = ZPKRecord::Create();
    descriptor->address = m_descriptorAddress;
    descriptor->length = kDescriptorBytes;
    int result = m_services.ReadBlock(*descriptor);
    if (result != Status::Success)
        return result;
    m_descriptor = descriptor->data();
    m_log = Describe(m_descriptor->data());
    // Checked before the size is trusted for anything.
    result = CheckLog(m_log);
    if (result != Status::Success)
        return result;
    // Replaces the estimate with the real total, now that the size has been checked.
    m_services.UpdateTransferProgress(m_log.size + kWindowAndDescriptor);
    Ref<ZPKRecord> log = ZPKRecord::Create();
    log->address = m_log.address;
    // CheckLog bounds the size by kLargestLog, so the narrowing cast keeps every bit.
    log->length = static_cast<uint32_t>(m_log.size);
    result = m_services.ReadBlock(*log);
    if (result == Status::Success)
        m_logBytes = log->data();
    return result;
}

// The server hears of the cartridge before anything more is read; a warning
// asks the user, who may decline (110, nothing sent).
int AssessmentUpload::announce(http& client, bool& declined) {
    const int result = post(client, m_scriptAddress, Upload::Announcement);
    if (result != Status::Success)
        return result;
    int dialog = -1;
    // The two warnings are recognised by exact text; any other message skips the dialog and goes
    // straight to ResultOf.
    if (m_message.msg() == "child_mismatch_upload_warning")
        dialog = kMismatchDialog;
    else if (m_message.msg() == "upload_previous_warning")
        dialog = kSentBeforeDialog;
    if (dialog >= 0) {
        // Starts at 1, so only an answer the dialog changes to something other than 1 counts as
        // declining.
        int answer = 1;
        m_services.Confirm(dialog, &answer);
        if (answer != 1) {
            EngineLog::Message("AssessmentUpload - the user chose not to send (%s)", m_message.msg().c_str());
            declined = true;
            return Status::Success;
        }
    }
    // An accepted warning maps to Success here; a refusal keyword gives its own status.
    return ResultOf(m_message);
}

int AssessmentUpload::uploadFull(http& client) {
    // m_message still holds the answer to the announcement at this point.
    const std::string address = m_message.url("success");
    // A confirmed warning may come without the address that takes the log.
    if (address.empty()) {
        EngineLog::Message("AssessmentUpload - the answer names no address for the log");
        return Status::UploadUnexpectedAnswer;
    }
    if (!allowedDestination(address)) {
        EngineLog::Message("AssessmentUpload - the log is not sent to <%s>: not the script's server", address.c_str());
        return Status::UploadAddressRefused;
    }
    const int result = post(client, address, Upload::Full);
    // The result comes from the answer to the full image, which post has just stored in m_message.
    return result == Status::Success ? ResultOf(m_message) : result;
}

// POSTs the image; the answer becomes the latest message. 134 for a status
// other than 200.
int AssessmentUpload::post(http& client, const std::string& address, Upload what) {
    if (!WebAddress::IsWeb(address)) {
        EngineLog::Message("AssessmentUpload - <%s> is not a web address", address.c_str());
        return Status::UploadPostFailed;
    }
    const Ref<SharedBytes> body = image(what);
    // The parser writes the server's answer into m_message as the body arrives.
    ServerMessageParser parser(m_message, address);
    m_callback.SetINetState(EngineCallback::kInternetBusy);
    const int status = client.post(address, body->bytes(), kContentType, nullptr, &parser);
    m_callback.SetINetState(EngineCallback::kInternetIdle);
    // A stop request wins over whatever status the post returned.
    if (stopping())
        return Status::Stopped;
    if (status != 200) {
        EngineLog::Message("AssessmentUpload - <%s> answered %d", address.c_str(), status);
        // Cleared so that a failed post leaves no earlier answer behind for ResultOf or
        // showSuccess.
        m_message.clear();
        return Status::UploadPostFailed;
    }
    return Status::Success;
}

Ref<SharedBytes> AssessmentUpload::image(Upload what) {
    Ref<SharedBytes> bytes = SharedBytes::Create();
    ZPK2Writer writer;
    writer.setDescription(kDescription);
    writer.setPackageId(RIB::packageId(m_window->data()));
    writer.open(std::make_unique<MemoryImageSink>(bytes));
    // Only the first kAnnouncedBytes of the window go into the image, trimmed of erased bytes and
    // compressed.
    Ref<ZPKRecord> block = Trimmed(RIB::kWindowAddress, m_window->data(), kAnnouncedBytes);
    block->compress();
    writer.writeRecord(*block);
    if (what == Upload::Full) {
        // The descriptor goes in raw and untrimmed, all 8 bytes, ahead of the log it describes.
        writer.writeRecord(m_descriptorAddress, m_descriptor->data(), kDescriptorBytes);
        Ref<ZPKRecord> log = Trimmed(m_log.address, m_logBytes->data(), m_logBytes->size());
        log->compress();
        writer.writeRecord(*log);
    }
    writer.close();
    return bytes;
}

// The image goes into the file only once it is whole.
int AssessmentUpload::save(const FileLocation& outputFile) {
    FileReplacement replacement(outputFile, FileReplacement::Folder::Any);
    if (!replacement.IsOpen()) {
        EngineLog::Message("AssessmentUpload - no file can be made beside '%s': %s", outputFile.Path().c_str(),
                           std::strerror(replacement.SystemError()));
        return Status::FetchOrFileCreateFailed;
    }
    // The image is built only once the replacement file has opened, so a failure to create it
    // costs no packing work.
    const Ref<SharedBytes> bytes = image(Upload::Full);
    FileImageSink file(replacement);
    int result = file.open();
    if (result == Status::Success)
        result = file.write(bytes->data(), bytes->size());
    // Closed even after a failed write; its result counts only when everything before it
    // succeeded, so the first error is the one returned.
    const int closed = file.close();
    if (result == Status::Success)
        result = closed;
    // The replacement takes the file's place only when every step succeeded.
    if (result == Status::Success && !replacement.Commit())
        result = Status::FetchOrFileCreateFailed;
    return result;
}

// The script's own server, or one the settings name ("upload-allowed-origins",
// origins such as https://upload.example separated by blanks).
bool AssessmentUpload::allowedDestination(const std::string& address) const {
    const std::string origin = WebAddress::Origin(address);
    // An address whose origin cannot be taken is never allowed.
    if (origin.empty())
        return false;
    if (origin == WebAddress::Origin(m_scriptAddress))
        return true;
    std::string allowed;
    config::main().getValue("upload-allowed-origins", allowed);
    std::istringstream names(allowed);
    // Each blank-separated entry is reduced to its origin before comparing, so a listed address
    // with a path still matches.
    for (std::string name; names >> name;) {
        if (WebAddress::Origin(name) == origin)
            return true;
    }
    return false;
}

// The success dialog, then the server's page; an answer that names no page
// to thank the user with opens its error page instead, without asking.
void AssessmentUpload::showSuccess(bool toServer) {
    // Flushed before any dialog or page is shown.
    m_services.Flush();
    const std::string success = m_message.url("success");
    // A file save always shows the dialog; a server answer shows it only when it names a success
    // page.
    if (!toServer || !success.empty()) {
        int answer = 1;
        m_callback.SuccessScreen(kUploadedDialog, &answer, 1);
        if (answer == 1)
            openPage(success);
    } else {
        openPage(m_message.url("error"));
    }
}

void AssessmentUpload::openPage(const std::string& address) {
    // An empty address opens nothing.
    if (!address.empty())
        m_services.OpenURL(address.c_str());
}
