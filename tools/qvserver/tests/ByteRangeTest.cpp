/*
 * Checks ByteRange::Parse against a table of Range headers and body sizes: which headers give one
 * part, which are unsatisfiable, and which fall back to the whole body, and the bounds of each
 * part.
 */
#include "ByteRange.h"

#include <gtest/gtest.h>

using qvserver::ByteRange;

TEST(ByteRange, ReadsOneRangeOfABody) {
    using Kind = ByteRange::Kind;
    struct Case {
        const char* header;
        std::uint64_t size;
        Kind kind;
        std::uint64_t first;
        std::uint64_t last;
    };
    // Bounds are inclusive and clamped to the body: "bytes=-100" of 10000 bytes gives the last
    // hundred, 9900 to 9999, and "bytes=5-20000" ends at 9999.
    const Case cases[] = {
        {"bytes=2952-", 10000, Kind::Part, 2952, 9999},
        {"bytes=0-0", 10000, Kind::Part, 0, 0},
        {"bytes=5-20000", 10000, Kind::Part, 5, 9999},
        {"bytes=-100", 10000, Kind::Part, 9900, 9999},
        {"bytes=-20000", 10000, Kind::Part, 0, 9999},
        {"bytes=10000-", 10000, Kind::Unsatisfiable, 0, 0},
        {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", 10000, Kind::Unsatisfiable, 0, 0},
        {"bytes=9-5", 10000, Kind::WholeBody, 0, 0},
        {"bytes=0-1,4-5", 10000, Kind::WholeBody, 0, 0},
        {"bytes=x-", 10000, Kind::WholeBody, 0, 0},
        {"bytes=-", 10000, Kind::WholeBody, 0, 0},
        {"items=0-5", 10000, Kind::WholeBody, 0, 0},
        {"bytes=99999999999999999999999-", 10000, Kind::WholeBody, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.header);
        ByteRange range = ByteRange::Parse(test.header, test.size);
        EXPECT_EQ(range.kind, test.kind);
        // The table's zero bounds for the other kinds are never compared.
        if (range.kind == Kind::Part) {
            EXPECT_EQ(range.first, test.first);
            EXPECT_EQ(range.last, test.last);
        }
    }
}
