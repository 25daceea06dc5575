// Answers a request with a file: entity tag and modification date, 304 for a
// matching If-None-Match or If-Modified-Since, and a single byte range (206 with
// Content-Range, or 416) guarded by If-Range. Conditions and ranges apply to GET
// and HEAD only; any other method gets the whole file.
#pragma once

#include "Exchange.h"
#include "Reply.h"

#include <filesystem>

namespace qvserver {

class FileResponder {
public:
    // 404 when the file does not exist or is not a regular file.
    static Reply Answer(const Exchange& exchange, const std::filesystem::path& file);

    static std::string ContentTypeFor(const std::filesystem::path& file);
};

} // namespace qvserver
