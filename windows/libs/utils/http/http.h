#pragma once

#include "utils/UtilsExport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FileLocation;
class httpDataSink;
class TransferLimit;
struct httpPrivate;

// The one HTTP client of the system: GET, POST and HEAD over one libcurl easy
// handle, which is kept (with its connection) for the object's life. GET and
// POST bodies pass through the process-wide disk cache (cacheIndex), which
// makes a repeated GET conditional, resumes a broken-off download with a byte
// range and replays the cached body on 304.
//
// Requests return the HTTP status of the answer, or 500 when the transfer
// failed (no connection, time-out, refused by the sink, cache or the caller's
// file not writable).
// Callers take 200 to 304 as success.
//
// An object is used by one thread at a time; objects on different threads may
// run at once. Constructing and destroying one runs cache maintenance, and
// destroying one saves the cache index.
class QV_UTILS_API http {
public:
    http();
    // A copy takes the settings (time-out), never the other's handle: it opens
    // its own at its first request.
    http(const http& other);
    http& operator=(const http& other);
    ~http();

    // Total and connection time-out in seconds (0: none). Takes effect only
    // when set before the object's first request.
    void timeout(unsigned long seconds);
    // A transfer that moves less than a byte per second for this many seconds
    // fails (60 by default; libcurl's floor is 1). Takes effect only when set
    // before the object's first request.
    void stallTimeout(unsigned long seconds);
    // Asked with every piece of data and about once a second while a request
    // waits for the server: once it answers true the transfer ends at once
    // with 500, so that a thread told to stop is never held by a silent
    // server. Applies to every later request of this object; an empty hook
    // (the default) never cancels. Called on the requesting thread.
    void cancelWhen(std::function<bool()> cancelled);
    // The deadline and minimum rate every later request of this object must
    // keep (asked as the cancel hook is); a request that does not ends at
    // once with 500, and limit->Tripped() tells so. Null (the default): none.
    // The limit must outlive the requests it is given to.
    void limitBy(TransferLimit* limit);

    // The body goes to sink while it arrives and, when the answer is usable
    // (200, 206, 304), is copied into file. Both may be null.
    int get(const std::string& url, const FileLocation* file, httpDataSink* sink);
    // As get, without conditional headers; contentType may be null.
    int post(const std::string& url, const std::vector<unsigned char>& body, const char* contentType,
             const FileLocation* file, httpDataSink* sink);
    // Copies the answer's header lines into buffer, at most *space bytes (no
    // terminator added); *space becomes what is left. The status is libcurl's
    // response code (0 when nothing was answered).
    int head(const std::string& url, char* buffer, uint32_t* space);

protected:
    // Adds "name: value" (or "name:" for an empty value) to the next request.
    void addRequestHeader(std::string name, std::string value);

private:
    httpPrivate* m_private;
};
