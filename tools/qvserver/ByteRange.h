// The single byte range of a "Range: bytes=..." request header.
#pragma once

#include <cstdint>
#include <string>

namespace qvserver {

struct ByteRange {
    enum class Kind {
        WholeBody,     // no range, several ranges or a malformed header: send everything
        Part,          // send [first, last]
        Unsatisfiable, // the range starts past the end: 416
    };
    Kind kind = Kind::WholeBody;
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    static ByteRange Parse(const std::string& header, std::uint64_t size);
};

} // namespace qvserver
