/*
 * Checks that HTTP dates are written in the fixed GMT form and read back to the same count of
 * seconds, and that empty, old-style, misspelt or trailing-text dates read as no date.
 */
#include "HttpDate.h"

#include <gtest/gtest.h>

using qvserver::FormatHttpDate;
using qvserver::ParseHttpDate;

TEST(HttpDate, WritesAndReadsTheFixedForm) {
    EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(1700000000)), 1700000000);
    for (const char* unreadable : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nox 1994 08:49:37 GMT",
                                   "Sun, 06 Nov 1994 08:49:37 GMT trailing"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_EQ(ParseHttpDate(unreadable), std::nullopt);
    }
}
