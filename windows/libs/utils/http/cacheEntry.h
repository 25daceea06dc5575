#pragma once

#include "utils/files/FileLocation.h"

#include <cstdint>
#include <string>

// One cached response body: what the next request for the same URL needs to
// ask the server whether the copy is still good, or to resume it.
struct cacheEntry {
    // The request URL exactly as given (the index key).
    std::string url;
    // The last Last-Modified and ETag response headers, as received (quotes included).
    std::string lastModified;
    std::string etag;
    // The file below the cache folder that holds the body.
    FileLocation file;
    // The full length of the resource: the Content-Length of a 200 answer or
    // the total of a Content-Range.
    uint32_t size = 0;
    // When body data last began to arrive (seconds since 1970).
    uint32_t lastAccessed = 0;
    // The SHA-256 of the body (64 lower-case hexadecimal digits), recorded
    // when it was stored complete; empty for a partial body or one read from
    // an index of version 0.2.
    std::string sha256;
};
