#include "TestRules.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using qvserver::TestRules;
using qvserver::Validator;

TEST(TestRules, MergesMatchingLinesThenQueryParameters) {
    qvtest::TemporaryFolder folder;
    std::filesystem::path file = folder.File("rules.txt");
    std::ofstream(file) << "/content/* delay=10 cut=100  # everything below content\n"
                           "/content/a.zpk cut=5000 etag=off\n"
                           "/other status=404\n"
                           "/odd content-range=off not-modified=always not-modified=never stall=250\n";
    TestRules rules(file);

    auto rule = rules.For("/content/a.zpk", {});
    EXPECT_EQ(rule.delayMilliseconds, 10u);
    EXPECT_EQ(rule.cutAfterBytes, 5000u) << "the later line wins";
    EXPECT_EQ(rule.entityTag, Validator::Withheld);
    EXPECT_EQ(rule.lastModified, Validator::Sent);
    EXPECT_FALSE(rule.forcedStatus);

    rule = rules.For("/content/a.zpk", {{"qv-cut", "7"}, {"qv-status", "503"}, {"cut", "1"}});
    EXPECT_EQ(rule.cutAfterBytes, 7u) << "query parameters come last";
    EXPECT_EQ(rule.forcedStatus, 503);

    EXPECT_EQ(rules.For("/content", {}).cutAfterBytes, std::nullopt) << "a prefix needs its trailing part";
    EXPECT_EQ(rules.For("/other", {}).forcedStatus, 404);
    EXPECT_EQ(TestRules("").For("/other", {}).forcedStatus, std::nullopt);

    rule = rules.For("/odd", {});
    EXPECT_EQ(rule.contentRange, Validator::Withheld);
    EXPECT_TRUE(rule.alwaysNotModified) << "a malformed later setting changes nothing";
    EXPECT_EQ(rule.stallMilliseconds, 250u);
    EXPECT_FALSE(rules.For("/other", {}).alwaysNotModified);
}
