// What a request handler answers. The server core sends it and applies the
// test behaviours (such as cutting the body) on the way out.
#pragma once

#include "ReplyBody.h"

#include <httplib.h>

#include <string>

namespace qvserver {

struct Reply {
    int status = 200;
    std::string contentType = "text/plain";
    httplib::Headers headers;
    ReplyBody body;

    // A short text answer, used for errors and forced statuses.
    static Reply Text(int status, std::string text);
};

} // namespace qvserver
