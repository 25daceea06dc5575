#include "utils/http/cachedTransfer.h"

#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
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

cachedTransfer::~cachedTransfer() {
    if (m_file)
        std::fclose(m_file);
    cacheIndex::instance().checkIn(m_lease);
}

cachedTransfer::HeaderList cachedTransfer::conditionalHeaders() {
    const cacheEntry& entry = m_lease.entry;
    const uint32_t cached = entry.file.Size();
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
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    // The old copy's file goes and a new one takes its name: truncating a
    // file makes the file system flush it to the disk at close, which costs
    // a large download as much again (and its deletion later).
    if (!m_lease.entry.file.IsEmpty())
        unlink(m_lease.entry.file.Path().c_str());
    if (!openCacheFile("wb"))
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
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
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
    if (m_file || start > m_lease.entry.file.Size() || !openCacheFile("r+b")) {
        fail();
        return;
    }
    // Without a sink the cached bytes need no reading: the file only moves on.
    if ((m_sink && !replayInto(m_file, start)) || std::fseek(m_file, static_cast<long>(start), SEEK_SET) != 0)
        fail();
    else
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
        if (m_file && std::fclose(m_file) != 0)
            fail();
        m_file = nullptr;
        return !m_failed;
    }
    if (m_passingThrough)
        return !m_failed;
    if (!m_file && !openCacheFile("wb"))
        fail();
    // A short write (a full disk) fails the transfer: a truncated body must
    // never pass for a complete one.
    if (!m_failed && std::fwrite(data, 1, length, m_file) != length)
        fail();
    return !m_failed;
}

bool cachedTransfer::finish() {
    write(nullptr, 0, true);
    const bool bodyAnswer = describesTheBody();
    if (bodyAnswer && !completesTheCopy())
        fail();
    bool usable = bodyAnswer && !m_failed;
    if (usable && m_status == 304) {
        FILE* cached = m_lease.entry.file.OpenOwnFile("rb");
        if (!cached || !replayInto(cached, UINT64_MAX))
            fail();
        if (cached)
            std::fclose(cached);
        usable = !m_failed;
    }
    if (m_sink)
        m_sink->write(nullptr, 0, true);
    return usable;
}

// A 206 counts only when it continued the cached copy up to the full length,
// and a 304 only when a complete copy was offered for revalidation: anything
// else would pass a partial or empty file off as the resource.
bool cachedTransfer::completesTheCopy() const {
    switch (m_status) {
    case 206:
        return m_rangeJoined && m_lease.entry.file.Size() == m_lease.entry.size;
    case 304:
        return m_revalidating;
    default:
        return true;
    }
}

int cachedTransfer::status() const {
    return m_failed ? 500 : m_status;
}

// Gives the sink up to length bytes from the start of the stream.
bool cachedTransfer::replayInto(FILE* stream, uint64_t length) {
    char block[kReplayBlock];
    while (length > 0) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(length, sizeof block));
        const size_t got = std::fread(block, 1, wanted, stream);
        if (got == 0)
            break;
        if (m_sink && !m_sink->write(block, got, false))
            return false;
        length -= got;
    }
    return !std::ferror(stream);
}

bool cachedTransfer::openCacheFile(const char* mode) {
    m_file = m_lease.entry.file.IsEmpty() ? nullptr : m_lease.entry.file.OpenOwnFile(mode);
    return m_file != nullptr;
}

void cachedTransfer::fail() {
    m_failed = true;
}
