/*
 * Checks that a pause lasts at least its time, and that a cancel from another thread ends it early
 * and stays in force until reset.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "crawler/thread_sleeper.h"

namespace {

using namespace std::chrono_literals;

TEST(ThreadSleeper, SleepsTheGivenTime) {
    TThreadSleeper sleeper;
    const auto start = std::chrono::steady_clock::now();
    sleeper.Sleep(30);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST(ThreadSleeper, CancelWakesAPauseAndKeepsLaterOnesShortUntilReset) {
    TThreadSleeper sleeper;
    auto pause = std::async(std::launch::async, [&] { sleeper.Sleep(600000); });
    // Gives the other thread time to enter its pause. If it is late, the cancel still holds and
    // the pause ends early anyway.
    std::this_thread::sleep_for(20ms);
    sleeper.Cancel();
    ASSERT_EQ(pause.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(sleeper.Cancelled());

    const auto start = std::chrono::steady_clock::now();
    sleeper.Sleep(600000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    sleeper.Reset();
    EXPECT_FALSE(sleeper.Cancelled());
}

}  // namespace
