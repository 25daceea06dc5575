#include "utils/http/cachedTransfer.h"

#include "utils/files/RegularFile.h"
#include "utils/log/CLogger.h"
#include "utils/log/CLoggerMgr.h"

#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const size_t kReplayBlock = 8192;
// A resumed download starts this far before the end of what arrived, so that
// a damaged tail is fetched again.
const uint32_t kResumeOverlap = 2048;
// Copies smaller than this are fetched again in full rather than revalidated.
const uint32_t kSmallestRevalidated = 32;

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The text after the first ":" with blanks, TABs and further colons skipped,
// up to the line end.
std::string headerValue(const std::string& line) {
    size_t start = line.find(':');
    start = start == std::string::npos ? line.size() : line.find_first_not_of(" \t:", start);
    if (start == std::string::npos)
        return std::string();
    size_t end = line.find_first_of("\r\n", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isHeader(const std::string& line, const char* name) {
    const size_t length = std::strlen(name);
    return line.size() > length && line[length] == ':' && strncasecmp(line.c_str(), name, length) == 0;
}

uint32_t decimal(const char* text) {
    return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

} // namespace

cachedTransfer::cachedTransfer(const std::string& url, httpDataSink* sink, bool copyWanted)
    : m_lease(cacheIndex::instance().checkOut(url)), m_sink(sink), m_copyWanted(copyWanted) {}

// A transfer that broke off keeps what arrived, so that the next GET resumes it.
cachedTransfer::~cachedTransfer() {
    closeBody();
    cacheIndex::instance().checkIn(m_lease);
}

cachedTransfer::HeaderList cachedTransfer::conditionalHeaders() {
    cacheEntry& entry = m_lease.entry;
    RegularFile copy(entry.file);
    // A link, a FIFO or another's file in the cache's place is no copy: it is
    // dropped here and the resource fetched in full, rather than failing
    // every request until the entry expires.
    if (!copy.IsOpen() && copy.SystemError() != ENOENT)
        dropCopy();
    const uint32_t cached = copy.IsOpen() ? static_cast<uint32_t>(copy.Size()) : 0;
    const uint32_t expected = entry.size;
    const bool partial = cached < expected;
    const uint32_t resumeAt = partial ? cached - std::min(cached, kResumeOverlap) : cached;
    HeaderList headers;
    if (expected == 0 || resumeAt < kSmallestRevalidated || resumeAt > expected)
        return headers;
    if (!entry.etag.empty()) {
        if (partial) {
            headers.emplace_back("If-Range", entry.etag);
            headers.emplace_back("Range", "bytes=" + std::to_string(resumeAt) + "-");
        } else {
            headers.emplace_back("If-None-Match", entry.etag);
        }
    }
    if (!entry.lastModified.empty() && !partial)
        headers.emplace_back("If-Modified-Since", entry.lastModified);
    m_revalidating = !partial && !headers.empty();
    return headers;
}

bool cachedTransfer::headerLine(const char* data, size_t length) {
    const std::string line(data, length);
    cacheEntry& entry = m_lease.entry;
    if (startsWithIgnoringCase(line, "http/")) {
        statusLine(line);
    } else if (isHeader(line, "etag")) {
        if (describesTheBody())
            entry.etag = headerValue(line);
    } else if (isHeader(line, "content-length")) {
        if (m_status == 200)
            entry.size = decimal(headerValue(line).c_str());
    } else if (isHeader(line, "last-modified")) {
        if (describesTheBody())
            entry.lastModified = headerValue(line);
    } else if (isHeader(line, "content-range") && m_status == 206) {
        contentRange(headerValue(line));
    }
    return !m_failed;
}

// A 200 replaces the cached copy whether or not a body follows: libcurl never
// delivers an empty body, so the old one is dropped here and not with the first
// data. Its validators and length went with it.
void cachedTransfer::statusLine(const std::string& line) {
    const size_t blank = line.find(' ');
    m_status = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank);
    if (m_status != 200)
        return;
    cacheEntry& entry = m_lease.entry;
    entry.size = 0;
    entry.etag.clear();
    entry.lastModified.clear();
    entry.sha256.clear();
    // A new file takes the old copy's name once the transfer ends.
    if (!startBody())
        fail();
}

// The validators of an error page describe that page, never the cached copy.
bool cachedTransfer::describesTheBody() const {
    return m_status == 200 || m_status == 206 || m_status == 304;
}

// Every header has come by the first body data. A body without an entity tag
// or a modification date can be neither revalidated nor resumed, and its
// entry leaves the index when the index is saved: unless the caller copies it
// from the cache file, writing it to the disk would only cost the time of
// writing and deleting it.
bool cachedTransfer::worthKeeping() const {
    const cacheEntry& entry = m_lease.entry;
    return m_copyWanted || !entry.etag.empty() || !entry.lastModified.empty();
}

// The body goes to the caller's sink alone. The empty file made at the status
// line stays until the index is saved, so that no other entry is given its
// name meanwhile (the save deletes the file of an entry without validators).
void cachedTransfer::dropCacheFile() {
    m_passingThrough = true;
}

// "bytes <start>-<end>/<total>": the cached bytes before start go to the sink
// first, and the answer's body continues the cache file from there.
void cachedTransfer::contentRange(const std::string& value) {
    const size_t digit = value.find_first_of("0123456789");
    if (digit == std::string::npos) {
        fail();
        return;
    }
    const uint64_t start = std::strtoull(value.c_str() + digit, nullptr, 10);
    const size_t slash = value.find('/');
    if (slash != std::string::npos && std::isdigit(static_cast<unsigned char>(value[slash + 1])))
        m_lease.entry.size = decimal(value.c_str() + slash + 1);

    // A range that starts past what the cache holds cannot be joined to it.
    // The cached start goes into the new file first, and to the sink.
    RegularFile cached(m_lease.entry.file);
    if (m_body || !cached.IsOpen() || start > cached.Size() || !startBody() ||
        !replayInto(cached.Descriptor(), start, true)) {
        fail();
        return;
    }
    m_lease.entry.sha256.clear();
    m_rangeJoined = true;
}

size_t cachedTransfer::bodyData(const char* data, size_t length) {
    if (m_status > 299)
        return length;
    // A part that says nowhere where it belongs must not overwrite the start
    // of the cached copy.
    if (m_status == 206 && !m_rangeJoined)
        return 0;
    if (m_firstData) {
        m_firstData = false;
        m_lease.entry.lastAccessed = static_cast<uint32_t>(cacheIndex::instance().now());
        if (m_status == 200 && !worthKeeping())
            dropCacheFile();
    }
    if (!write(data, length, false))
        return 0;
    if (m_sink && !m_sink->write(data, length, false))
        return 0;
    return length;
}

bool cachedTransfer::write(const char* data, size_t length, bool last) {
    if (last) {
        closeBody();
        return !m_failed;
    }
    if (m_passingThrough)
        return !m_failed;
    if (!m_body && !startBody())
        fail();
    // A short write (a full disk) fails the transfer: a truncated body must
    // never pass for a complete one.
    if (!m_failed && !keepBody(data, length))
        fail();
    return !m_failed;
}

bool cachedTransfer::finish() {
    const bool bodyAnswer = describesTheBody();
    if (bodyAnswer && !completesTheCopy())
        fail();
    const bool stored = m_body && !m_passingThrough && (m_status == 200 || m_status == 206);
    write(nullptr, 0, true);
    if (stored && !m_failed) {
        m_lease.entry.sha256 = Sha256::Hex(m_hash.Finish());
    }
    bool usable = bodyAnswer && !m_failed;
    if (usable && m_status == 304) {
        if (!replayVerified())
            return false;
        usable = !m_failed;
    }
    if (m_sink)
        m_sink->write(nullptr, 0, true);
    return usable;
}

// The cached copy goes to the sink only when it is still what was stored:
// the user's own plain file with the hash recorded when it was complete.
// Otherwise nothing reaches the sink and the copy is dropped for a new fetch.
bool cachedTransfer::replayVerified() {
    RegularFile cached(m_lease.entry.file);
    Sha256 hash;
    unsigned char block[kReplayBlock];
    ssize_t got = 0;
    while (cached.IsOpen() && (got = read(cached.Descriptor(), block, sizeof block)) > 0)
        hash.Update(block, static_cast<size_t>(got));
    const std::string stored = Sha256::Hex(hash.Finish());
    if (!cached.IsOpen() || got < 0 || m_lease.entry.sha256 != stored) {
        if (CLogger* log = CLoggerMgr::FindLog("QV2002.twx"))
            log->Message("Cache - the copy of <%s> is not what was stored: fetched again", m_lease.entry.url.c_str());
        dropCopy();
        m_refetch = true;
        return false;
    }
    if (lseek(cached.Descriptor(), 0, SEEK_SET) != 0 || !replayInto(cached.Descriptor(), UINT64_MAX, false))
        fail();
    return true;
}

// Forgets the cached copy: its validators, length and hash, and its file
// name, so that whatever stands at the old name is never read again.
void cachedTransfer::dropCopy() {
    cacheEntry& entry = m_lease.entry;
    entry.etag.clear();
    entry.lastModified.clear();
    entry.sha256.clear();
    entry.size = 0;
    entry.file = cacheIndex::instance().replaceFile(entry.file);
}

// A 206 counts only when it continued the cached copy up to the full length,
// and a 304 only when a complete copy was offered for revalidation: anything
// else would pass a partial or empty file off as the resource.
bool cachedTransfer::completesTheCopy() const {
    switch (m_status) {
    case 206:
        return m_rangeJoined && m_bodyBytes == m_lease.entry.size;
    case 304:
        return m_revalidating;
    default:
        return true;
    }
}

int cachedTransfer::status() const {
    return m_failed ? 500 : m_status;
}

// Gives the sink up to length bytes from the file's position, keeping them
// in the new body too when asked (the cached start of a resumed download).
bool cachedTransfer::replayInto(int file, uint64_t length, bool keep) {
    char block[kReplayBlock];
    while (length > 0) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, sizeof block));
        const ssize_t got = read(file, block, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (keep && !keepBody(block, static_cast<size_t>(got)))
            return false;
        if (m_sink && !m_sink->write(block, static_cast<size_t>(got), false))
            return false;
        length -= static_cast<uint64_t>(got);
    }
    return true;
}

bool cachedTransfer::startBody() {
    m_body = std::make_unique<FileReplacement>(m_lease.entry.file);
    m_bodyBytes = 0;
    m_hash.Restart();
    return !m_lease.entry.file.IsEmpty() && m_body->IsOpen();
}

bool cachedTransfer::keepBody(const char* data, size_t length) {
    if (!m_body || !m_body->Write(data, length))
        return false;
    m_bodyBytes += length;
    m_hash.Update(data, length);
    return true;
}

// The body takes the entry's name, complete or not: a broken-off one is
// resumed by the next GET. Nothing is flushed to the disk: a cache may lose
// a body in a crash, which only costs fetching it again.
void cachedTransfer::closeBody() {
    if (m_body && !m_body->Commit(FileReplacement::Sync::No))
        fail();
    m_body.reset();
}

void cachedTransfer::fail() {
    m_failed = true;
}
