#pragma once

#include "utils/files/FileReplacement.h"
#include "utils/files/Sha256.h"
#include "utils/http/cacheIndex.h"
#include "utils/http/httpDataSink.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The receiver of one GET or POST: keeps the response body in the URL's cache
// file and passes it on to the caller's sink. It reads the response headers
// into the cache entry, replays the cached start of a resumed download, and
// replays the whole cached body when the server answers 304.
//
// A body is written as a FileReplacement of the entry's file (a resumed one
// with the cached start copied first), and its SHA-256 is recorded in the
// entry once the copy is complete. A body replayed after a 304 is checked
// against that hash first: a copy that differs, or has none (an older index),
// or can no longer be read as the user's own plain file is dropped, and the
// caller asks again without conditions (RefetchWanted).
//
// Used by one thread, the one running the request; the entry goes back into
// the cache index when the object goes.
class cachedTransfer : public httpDataSink {
public:
    using HeaderList = std::vector<std::pair<std::string, std::string>>;

    // copyWanted: the caller takes the body from the cache file afterwards.
    cachedTransfer(const std::string& url, httpDataSink* sink, bool copyWanted);
    ~cachedTransfer() override;
    cachedTransfer(const cachedTransfer&) = delete;
    cachedTransfer& operator=(const cachedTransfer&) = delete;

    // The If-None-Match / If-Modified-Since or If-Range / Range headers that the
    // cached copy allows for a GET. A 304 is taken only after a call that
    // offered a complete copy for revalidation.
    HeaderList conditionalHeaders();

    // One response header line; false aborts the transfer.
    bool headerLine(const char* line, size_t length);
    // One piece of body data as libcurl delivers it; returns the number of
    // bytes taken (less than length aborts the transfer).
    size_t bodyData(const char* data, size_t length);
    // Stores body data in the cache file; the last call closes the file.
    bool write(const char* data, size_t length, bool last) override;

    // Ends a transfer that libcurl completed: closes the cache file, replays
    // the cached body on 304 and gives the caller's sink its last call. True
    // when the cache file holds a usable body: a 200, a 206 that completed the
    // cached copy, or a 304 to a revalidation. A 206 or 304 that leaves no
    // complete copy makes the status 500.
    bool finish();

    // The status parsed from the response; 500 once the cache file could not
    // be written or the sink refused a replay.
    int status() const;
    const FileLocation& cacheFile() const { return m_lease.entry.file; }
    // After finish: the cached copy was dropped (see above) and nothing
    // reached the caller's sink; the request should be made once more.
    bool RefetchWanted() const { return m_refetch; }

private:
    void statusLine(const std::string& line);
    bool describesTheBody() const;
    bool worthKeeping() const;
    void dropCacheFile();
    bool completesTheCopy() const;
    void contentRange(const std::string& value);
    bool replayInto(int file, uint64_t length, bool keep);
    bool startBody();
    bool keepBody(const char* data, size_t length);
    void closeBody();
    bool replayVerified();
    void dropCopy();
    void fail();

    cacheIndex::Lease m_lease;
    httpDataSink* m_sink;
    bool m_copyWanted;
    bool m_passingThrough = false;
    int m_status = 0;
    bool m_firstData = true;
    bool m_failed = false;
    bool m_revalidating = false;
    bool m_rangeJoined = false;
    bool m_refetch = false;
    // The new body while it arrives, its length and hash so far.
    std::unique_ptr<FileReplacement> m_body;
    uint64_t m_bodyBytes = 0;
    Sha256 m_hash;
};
