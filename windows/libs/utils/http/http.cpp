#include "utils/http/http.h"

#include "utils/config/config.h"
#include "utils/config/configEngine.h"
#include "utils/files/FileManager.h"
#include "utils/files/SystemInfo.h"
#include "utils/http/TransferLimit.h"
#include "utils/http/cacheIndex.h"
#include "utils/http/cacheMaintenance.h"
#include "utils/http/cachedTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace {

const int kTransferFailed = 500;
const char* const kSystemProxy = "AUTO";
const long kReceiveBufferBytes = 100 * 1024;
const unsigned long kDefaultStallSeconds = 60;

void initialiseLibcurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const std::string& userAgent() {
    static const std::string agent = "User-Agent: Quorva/" + GetEngineVersion() + "/" + GetPlatformName();
    return agent;
}

size_t bodyCallback(char* data, size_t size, size_t count, void* target) {
    if (!target)
        return size * count;
    return static_cast<cachedTransfer*>(target)->bodyData(data, size * count);
}

size_t headerCallback(char* data, size_t size, size_t count, void* target) {
    return static_cast<cachedTransfer*>(target)->headerLine(data, size * count) ? size * count : 0;
}

// Where head copies the answer's header lines.
struct headerCopy {
    char* buffer;
    uint32_t* space;
};

size_t headerCopier(char* data, size_t size, size_t count, void* target) {
    headerCopy* copy = static_cast<headerCopy*>(target);
    const size_t length = size * count;
    if (copy->buffer && copy->space) {
        const size_t taken = std::min<size_t>(length, *copy->space);
        std::copy(data, data + taken, copy->buffer);
        copy->buffer += taken;
        *copy->space -= static_cast<uint32_t>(taken);
    }
    return length;
}

} // namespace

// What a copy of an http object takes over.
struct httpSettings {
    unsigned long timeoutSeconds = 0;
    unsigned long stallSeconds = kDefaultStallSeconds;
};

struct httpPrivate {
    CURL* handle = nullptr;
    curl_slist* headers = nullptr;
    std::string proxy;
    httpSettings settings;
    std::function<bool()> cancelHook;
    TransferLimit* limit = nullptr;

    ~httpPrivate() { close(); }

    // libcurl's progress callback: non-zero ends the transfer.
    static int progress(void* data, curl_off_t, curl_off_t bodyBytes, curl_off_t, curl_off_t) {
        httpPrivate* self = static_cast<httpPrivate*>(data);
        if (self->cancelHook && self->cancelHook())
            return 1;
        return self->limit && self->limit->Exceeded(static_cast<uint64_t>(bodyBytes)) ? 1 : 0;
    }

    void close() {
        curl_slist_free_all(headers);
        headers = nullptr;
        if (handle)
            curl_easy_cleanup(handle);
        handle = nullptr;
    }

    // Makes the handle at the first request; sets the URL of this one.
    bool setUp(const std::string& url) {
        if (!handle && !createHandle())
            return false;
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        return true;
    }

    bool createHandle() {
        initialiseLibcurl();
        handle = curl_easy_init();
        if (!handle)
            return false;
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, bodyCallback);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, headerCallback);
        // Threads of this program must not be interrupted by libcurl's alarms.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // Large bodies arrive in fewer, larger pieces (the curl program's size).
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        // Addresses come from scripts and server messages: only the web is fetched.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        if (settings.timeoutSeconds) {
            curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(settings.timeoutSeconds));
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.timeoutSeconds));
        }
        // Even without a time-out a server that goes silent must not hold the
        // calling thread for ever: it would never see its shutdown.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(settings.stallSeconds, 1UL)));
        // Probes find a peer that vanished without closing the connection.
        curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        setProxy();
        return true;
    }

    // "http-proxy": missing or empty for none, "AUTO" for the environment's.
    // The proxy is always set, so libcurl never picks one up on its own.
    void setProxy() {
        proxy.clear();
        config::main().getValue("http-proxy", proxy);
        const bool automatic = proxy == kSystemProxy;
        if (automatic)
            proxy = GetSystemProxy();
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
        // A configured proxy is used for every address; the environment's
        // exceptions (no_proxy) apply only to the environment's proxy.
        if (!automatic && !proxy.empty())
            curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    }

    // Empty values keep libcurl from sending its own Accept and Pragma.
    void resetHeaders() {
        curl_slist_free_all(headers);
        headers = nullptr;
        addHeader("Accept", "");
        addHeader("Pragma", "");
        headers = curl_slist_append(headers, userAgent().c_str());
    }

    // The progress callback runs only while there is a hook or a limit to
    // ask; a limit counts each request's body afresh.
    void armProgress() {
        if (limit)
            limit->RequestBegins();
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, cancelHook || limit ? 0L : 1L);
    }

    void addHeader(const std::string& name, const std::string& value) {
        const std::string line = value.empty() ? name + ":" : name + ": " + value;
        if (curl_slist* longer = curl_slist_append(headers, line.c_str()))
            headers = longer;
    }

    // Runs a GET or POST whose method options are set; the body goes through
    // the transfer into the cache.
    int performCached(cachedTransfer& transfer, const FileLocation* file) {
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, headerCallback);
        curl_easy_setopt(handle, CURLOPT_FILE, &transfer);
        curl_easy_setopt(handle, CURLOPT_WRITEHEADER, &transfer);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        armProgress();
        if (curl_easy_perform(handle) != CURLE_OK)
            return kTransferFailed;
        // A caller whose file could not be written has nothing, whatever the
        // server answered.
        if (transfer.finish() && file && !FileManager::TryCopy(transfer.cacheFile(), *file))
            return kTransferFailed;
        return transfer.status();
    }
};

http::http() : m_private(new httpPrivate) {
    FileManager::CreateDirectoryA(cacheIndex::instance().directory());
    cacheMaintenance::run(cacheMaintenance::Trigger::LowSpaceOnly);
}

http::http(const http& other) : http() {
    m_private->settings = other.m_private->settings;
}

http& http::operator=(const http& other) {
    if (this != &other) {
        m_private->close();
        m_private->settings = other.m_private->settings;
    }
    return *this;
}

http::~http() {
    cacheMaintenance::run(cacheMaintenance::Trigger::LowSpaceOrDue);
    cacheIndex::instance().save();
    delete m_private;
}

void http::timeout(unsigned long seconds) {
    m_private->settings.timeoutSeconds = seconds;
}

void http::stallTimeout(unsigned long seconds) {
    m_private->settings.stallSeconds = seconds;
}

void http::cancelWhen(std::function<bool()> cancelled) {
    m_private->cancelHook = std::move(cancelled);
}

void http::limitBy(TransferLimit* limit) {
    m_private->limit = limit;
}

void http::addRequestHeader(std::string name, std::string value) {
    m_private->addHeader(name, value);
}

// A cached copy that a 304 would replay but that is no longer what was
// stored is dropped, and the resource asked for once more in full.
int http::get(const std::string& url, const FileLocation* file, httpDataSink* sink) {
    for (int attempt = 0;; ++attempt) {
        if (!m_private->setUp(url))
            return kTransferFailed;
        cachedTransfer transfer(url, sink, file != nullptr);
        m_private->resetHeaders();
        for (const auto& [name, value] : transfer.conditionalHeaders())
            addRequestHeader(name, value);
        curl_easy_setopt(m_private->handle, CURLOPT_HTTPGET, 1L);
        const int status = m_private->performCached(transfer, file);
        if (attempt > 0 || !transfer.RefetchWanted())
            return status;
    }
}

int http::post(const std::string& url, const std::vector<unsigned char>& body, const char* contentType,
               const FileLocation* file, httpDataSink* sink) {
    if (!m_private->setUp(url))
        return kTransferFailed;
    cachedTransfer transfer(url, sink, file != nullptr);
    m_private->resetHeaders();
    if (contentType)
        addRequestHeader("Content-Type", contentType);
    CURL* handle = m_private->handle;
    curl_easy_setopt(handle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // An empty body is still a body: a null pointer would make libcurl read
    // the request from standard input.
    static const char kNothing[] = "";
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.empty() ? kNothing : reinterpret_cast<const char*>(body.data()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    return m_private->performCached(transfer, file);
}

int http::head(const std::string& url, char* buffer, uint32_t* space) {
    if (!m_private->setUp(url))
        return 0;
    CURL* handle = m_private->handle;
    headerCopy copy{buffer, space};
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, headerCopier);
    curl_easy_setopt(handle, CURLOPT_WRITEHEADER, &copy);
    curl_easy_setopt(handle, CURLOPT_FILE, nullptr);
    m_private->resetHeaders();
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_private->headers);
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    m_private->armProgress();
    curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return static_cast<int>(status);
}
