#pragma once

#include "utils/http/cacheIndex.h"
#include "utils/http/httpDataSink.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The receiver of one GET or POST: keeps the response body in the URL's cache
// file and passes it on to the caller's sink. It reads the response headers
// into the cache entry, replays the cached start of a resumed download, and
// replays the whole cached body when the server answers 304.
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

private:
    void statusLine(const std::string& line);
    bool describesTheBody() const;
    bool worthKeeping() const;
    void dropCacheFile();
    bool completesTheCopy() const;
    void contentRange(const std::string& value);
    bool replayInto(FILE* stream, uint64_t length);
    bool openCacheFile(const char* mode);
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
    FILE* m_file = nullptr;
};
