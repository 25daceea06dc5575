// The deadline and minimum rate a server must keep: the arithmetic on a
// clock the test moves, then whole transfers from a server that drips.
#include "ClockDriver.h"
#include "HttpFixture.h"

#include "utils/http/TransferLimit.h"
#include "utils/http/http.h"
#include "utils/threads/Clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qvtest;

namespace {

constexpr TransferLimit::Rate kRate{1024, 30};

// One step of a body: this many milliseconds pass, then this many bytes came.
struct Step {
    uint64_t ms;
    uint64_t bytes;
};

// Feeds the steps (repeated `times`) and says at which second of the clock
// the limit first tripped; -1 when it never did.
long long trippedAt(TransferLimit& limit, ManualClock& clock, const std::vector<Step>& steps, int times = 1) {
    const uint64_t start = clock.NowMs();
    uint64_t body = 0;
    for (int round = 0; round < times; ++round) {
        for (const Step& step : steps) {
            clock.Advance(step.ms);
            body += step.bytes;
            if (limit.Exceeded(body))
                return static_cast<long long>((clock.NowMs() - start) / 1000);
        }
    }
    return -1;
}

TEST(TransferLimitTest, AMinimumRateCountsFromTheFirstByteOverWholeWindows) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int times;
        long long trippedAt;
    } cases[] = {
        {"TwoKiBASecond", {{1000, 2048}}, 120, -1},
        {"OneByteASecond", {{1000, 1}}, 120, 31},
        {"SilentBeforeTheFirstByteForAMinute", {{60000, 0}, {1000, 2048}}, 1, -1},
        {"FastThenSilent", {{1000, 100000}, {1000, 0}}, 1, -1},
        // 40 KiB every 35 s keeps the average over any window of 35 s.
        {"BurstsThatKeepTheAverage", {{35000, 40 * 1024}}, 6, -1},
        {"BurstsBelowIt", {{35000, 20 * 1024}}, 6, 70},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ManualClock clock;
        TransferLimit limit(clock);
        limit.SetMinimumRate(kRate);
        limit.RequestBegins();
        EXPECT_EQ(trippedAt(limit, clock, test.steps, test.times), test.trippedAt);
        EXPECT_EQ(limit.Tripped(), test.trippedAt >= 0);
    }
}

TEST(TransferLimitTest, ADeadlineHoldsForEveryRequestUntilItIsSetAgain) {
    ManualClock clock;
    TransferLimit limit(clock);
    limit.SetDeadline(30);
    limit.RequestBegins();
    EXPECT_EQ(trippedAt(limit, clock, {{1000, 100000}}, 20), -1);
    limit.RequestBegins(); // a second document: the same deadline
    EXPECT_EQ(trippedAt(limit, clock, {{1000, 100000}}, 20), 10);
    EXPECT_EQ(limit.Reason(), "not all there within 30 s");
    limit.SetDeadline(0);
    limit.RequestBegins();
    EXPECT_FALSE(limit.Exceeded(0)) << "no deadline, no rate: no limit";
}

// The server drips at 2 bytes a second; the clock runs a hundred times faster
// than real time, so that 30 s of the limit pass in about 0.3 s.
TEST_F(HttpTest, ADrippingBodyEndsAtTheDeadlineOrBelowTheMinimumRate) {
    m_server.WriteFile("slow.bin", patternBytes(10000));
    m_server.SetRules("/slow.bin throttle=2\n");
    for (const bool deadline : {true, false}) {
        SCOPED_TRACE(deadline ? "deadline" : "minimum rate");
        ManualClock clock;
        TransferLimit limit(clock);
        if (deadline)
            limit.SetDeadline(30);
        else
            limit.SetMinimumRate(kRate);
        http client;
        client.limitBy(&limit);
        ClockDriver driver(clock, std::chrono::milliseconds(1000));
        CollectingSink sink;
        EXPECT_EQ(client.get(url("/slow.bin"), nullptr, &sink), 500);
        EXPECT_TRUE(limit.Tripped());
        EXPECT_LT(sink.body.size(), 1000u);
    }
}

TEST_F(HttpTest, ABodyThatKeepsItsLimitsArrivesWhole) {
    const std::string content = patternBytes(200000);
    m_server.WriteFile("fast.bin", content);
    ManualClock clock;
    TransferLimit limit(clock);
    limit.SetDeadline(30);
    limit.SetMinimumRate(kRate);
    http client;
    client.limitBy(&limit);
    CollectingSink sink;
    EXPECT_EQ(client.get(url("/fast.bin"), nullptr, &sink), 200);
    EXPECT_TRUE(sameBytes(sink.body, content));
    EXPECT_FALSE(limit.Tripped());
}

} // namespace
