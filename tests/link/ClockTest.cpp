/*
 * Times real sleeps with the millisecond clock, then puts a hook in place of the sleeping and
 * takes it out again.
 */
#include "link/Clock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace quillset;

TEST(Clock, NowMsIsMonotonicAndSleepMsPassesTheTime) {
    const Millis start = NowMs();
    SleepMs(30);
    const Millis after = NowMs();
    EXPECT_GE(after - start, 30u);
    EXPECT_LT(after - start, 500u);
    EXPECT_EQ(MsLeft(start), 0u);
    EXPECT_GT(MsLeft(after + 1000), 900u);
}

TEST(Clock, TheSleepHookSeesEveryPauseAndCanBeRemoved) {
    std::vector<std::uint32_t> pauses;
    SetSleepHook([&](std::uint32_t ms) { pauses.push_back(ms); });
    const Millis start = NowMs();
    SleepMs(5000);
    SleepMs(100);
    EXPECT_LT(NowMs() - start, 1000u);
    EXPECT_EQ(pauses, (std::vector<std::uint32_t>{5000, 100}));
    // The hook refers to the local vector, so it must not outlast the test.
    SetSleepHook({});
    SleepMs(20);
    EXPECT_EQ(pauses.size(), 2u);
    EXPECT_GE(NowMs() - start, 20u);
}
