/*
 * Tests TestRules: reading rule lines from a file or a string, merging every matching line in
 * order with qv- query parameters applied last, leaving out malformed settings with a complaint
 * that names them, and limiting lines or query parameters with first=N to their first N matching
 * requests. Each test writes rules into a temporary folder or parses a string, then checks the
 * TestRule that For or Apply gives.
 */
#include "TestRules.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using qvserver::TestRules;
using qvserver::Validator;

TEST(TestRules, MergesMatchingLinesThenQueryParameters) {
    qvtest::TemporaryFolder folder;
    std::filesystem::path file = folder.File("rules.txt");
    // A line is a path, or a prefix ending in *, followed by key=value settings, with # starting a
    // comment; the last line checks that not-modified=never after always on the same line leaves
    // always in force.
    std::ofstream(file) << "/content/* delay=10 cut=100  # everything below content\n"
                           "/content/a.zpk cut=5000 etag=off\n"
                           "/other status=404\n"
                           "/odd content-range=off not-modified=always not-modified=never stall=250\n";
    TestRules rules(file);

    // Both the prefix line and the exact line match, so the delay comes from the first and the cut
    // from the second.
    auto rule = rules.For("/content/a.zpk", "/content/a.zpk", {});
    EXPECT_EQ(rule.delayMilliseconds, 10u);
    EXPECT_EQ(rule.cutAfterBytes, 5000u) << "the later line wins";
    // etag=off withholds only the entity tag; the last-modified validator is still sent.
    EXPECT_EQ(rule.entityTag, Validator::Withheld);
    EXPECT_EQ(rule.lastModified, Validator::Sent);
    EXPECT_FALSE(rule.forcedStatus);

    // Only parameters with the qv- prefix count, so cut=1 is expected to leave the cut at 7.
    rule = rules.For("/content/a.zpk", "/content/a.zpk", {{"qv-cut", "7"}, {"qv-status", "503"}, {"cut", "1"}});
    EXPECT_EQ(rule.cutAfterBytes, 7u) << "query parameters come last";
    EXPECT_EQ(rule.forcedStatus, 503);

    EXPECT_EQ(rules.For("/content", "/content", {}).cutAfterBytes, std::nullopt) << "a prefix needs its trailing part";
    EXPECT_EQ(rules.For("/other", "/other", {}).forcedStatus, 404);
    // Rules built from an empty path have no lines, so nothing is forced.
    EXPECT_EQ(TestRules("").For("/other", "/other", {}).forcedStatus, std::nullopt);

    rule = rules.For("/odd", "/odd", {});
    EXPECT_EQ(rule.contentRange, Validator::Withheld);
    EXPECT_TRUE(rule.alwaysNotModified) << "a malformed later setting changes nothing";
    EXPECT_EQ(rule.stallMilliseconds, 250u);
    EXPECT_FALSE(rules.For("/other", "/other", {}).alwaysNotModified);
}

namespace {

void WriteRules(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::trunc) << text;
}

} // namespace

TEST(TestRules, ReadsStreamAndMessageSettings) {
    std::ostringstream complaints;
    // Every setting here is well formed, including keyword with an empty value, so the complaints
    // stream must stay empty.
    auto lines = TestRules::Parse(
        "/p chunked end=5000 throttle=1000 pause=200@4096 flip=7 first=2 keyword= "
        "success=/s zpk=c.zpk cartsize=3000000\n",
        complaints);
    EXPECT_EQ(complaints.str(), "");
    ASSERT_EQ(lines.size(), 1u);
    // firstRequests carries the count from first=2.
    EXPECT_EQ(lines[0].firstRequests, 2u);

    qvserver::TestRule rule;
    // Each setting of the line must be accepted by Apply on its own.
    for (const auto& [key, value] : lines[0].settings)
        ASSERT_TRUE(rule.Apply(key, value)) << key;
    EXPECT_TRUE(rule.chunked) << "a bare key is switched on";
    EXPECT_EQ(rule.endAfterBytes, 5000u);
    EXPECT_EQ(rule.throttleBytesPerSecond, 1000u);
    ASSERT_TRUE(rule.pause);
    EXPECT_EQ(rule.pause->milliseconds, 200u);
    // pause=200@4096 reads as a 200 millisecond pause at byte offset 4096.
    EXPECT_EQ(rule.pause->offset, 4096u);
    EXPECT_EQ(rule.flipOffset, 7u);
    EXPECT_TRUE(rule.message) << "message settings make the answer a server message";
}

TEST(TestRules, LeavesOutMalformedSettings) {
    // Each of these must be dropped from the line with a complaint naming it, while the line
    // itself is kept: non-numbers, zero or negative amounts, a pause missing either side of @, an
    // out-of-range status, unknown keys and an empty key.
    for (const char* setting :
         {"end=x", "chunked=maybe", "throttle=0", "throttle=-5", "pause=200", "pause=@5", "pause=1@",
          "flip=", "cartsize=12ab", "first=-1", "first=", "status=99", "range=5", "colour=blue", "=5"}) {
        SCOPED_TRACE(setting);
        std::ostringstream complaints;
        auto lines = TestRules::Parse(std::string("/p ") + setting + "\n", complaints);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].settings.empty());
        EXPECT_FALSE(lines[0].firstRequests);
        EXPECT_NE(complaints.str().find(setting), std::string::npos) << complaints.str();
    }
}

TEST(TestRules, AppliesAFirstLineToItsFirstRequestsOnly) {
    qvtest::TemporaryFolder folder;
    std::filesystem::path file = folder.File("rules.txt");
    // The prefix line applies to the first two requests that match it on any path, the exact line
    // only to the first request for /content/a.
    WriteRules(file, "/content/* first=2 status=503\n/content/a first=1 cut=10\n");
    TestRules rules(file);
    struct Step {
        const char* path;
        std::optional<int> status;
        std::optional<std::uint64_t> cut;
    };
    // Request one matches both lines; request two only the prefix line, its second use; request
    // three gets nothing because both uses of the prefix line went to /content/a; request four
    // gets nothing either.
    const Step steps[] = {
        {"/content/a", 503, 10},
        {"/content/a", 503, std::nullopt},
        {"/content/b", std::nullopt, std::nullopt}, // the prefix line counted both paths
        {"/content/a", std::nullopt, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path);
        auto rule = rules.For(step.path, step.path, {});
        EXPECT_EQ(rule.forcedStatus, step.status);
        EXPECT_EQ(rule.cutAfterBytes, step.cut);
    }
    // Rewriting the file with other content starts the counts again, so the next request sees the
    // exact line's cut once more.
    WriteRules(file, "/content/* first=2 status=503\n/content/a first=1 cut=10\n# again\n");
    EXPECT_EQ(rules.For("/content/a", "/content/a", {}).cutAfterBytes, 10u) << "changed rules count afresh";
}

TEST(TestRules, CountsFirstQueryParametersPerTarget) {
    // qv-first counts per target, the path with its query, so a different query string starts its
    // own count.
    TestRules rules("");
    const httplib::Params cutOnce = {{"qv-first", "1"}, {"qv-cut", "5"}};
    EXPECT_EQ(rules.For("/a", "/a?qv-first=1&qv-cut=5", cutOnce).cutAfterBytes, 5u);
    EXPECT_EQ(rules.For("/a", "/a?qv-first=1&qv-cut=5", cutOnce).cutAfterBytes, std::nullopt) << "the retry";
    EXPECT_EQ(rules.For("/a", "/a?qv-first=1&qv-cut=5&x=2", cutOnce).cutAfterBytes, 5u) << "another target";
}
