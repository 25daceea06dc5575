// One request as the handlers see it.
#pragma once

#include "TestRule.h"

#include <httplib.h>

#include <cstdint>

namespace qvserver {

struct Exchange {
    const httplib::Request& request;
    // The test behaviours chosen for this request.
    const TestRule& rule;
    // The request's number, as written in the request journal.
    std::uint64_t sequence;
};

} // namespace qvserver
