// Tests of the process's clock: running fast, staying monotonic, refusing bad scales.
#include "platform/clock/Clock.h"

#include "tests/support/FastClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using RealClock = std::chrono::steady_clock;

TEST(Clock, TheClockRunsFast) {
    testsupport::FastClock fast(100);
    const auto realStart = RealClock::now();
    const auto clockStart = clocktime::Now();

    clocktime::SleepFor(10s);

    const auto real = RealClock::now() - realStart;
    const auto advanced = clocktime::Now() - clockStart;
    EXPECT_GE(real, 100ms);
    EXPECT_LT(real, 2s) << "10 s of clock time at scale 100 should take about 0.1 s";
    EXPECT_GE(advanced, 10s);
    // The clock advances 100 times the real time that passed, however long the sleep took.
    EXPECT_LE(advanced, std::chrono::duration_cast<clocktime::Duration>(real * 100) + 1s);
}

TEST(Clock, ToRealDividesByTheScale) {
    testsupport::FastClock fast(100);
    EXPECT_EQ(clocktime::ToReal(10s), 100ms);
    EXPECT_EQ(clocktime::ToReal(0s), 0ns);
    // A wait "forever" stays a very long wait instead of overflowing.
    clocktime::SetScale(0.5);
    EXPECT_GT(clocktime::ToReal(clocktime::Duration::max()), std::chrono::hours(24 * 365 * 100));
}

TEST(Clock, FastClockPutsThePreviousScaleBack) {
    {
        testsupport::FastClock fast(50);
        EXPECT_EQ(clocktime::Scale(), 50);
        {
            testsupport::FastClock faster(1000);
            EXPECT_EQ(clocktime::Scale(), 1000);
        }
        EXPECT_EQ(clocktime::Scale(), 50);
    }
    EXPECT_EQ(clocktime::Scale(), 1);
}

TEST(Clock, StaysMonotonicAcrossScaleChanges) {
    testsupport::FastClock fast(1);
    std::atomic<bool> stop{false};
    // Another thread keeps reading while the scale changes under it.
    auto reader = std::async(std::launch::async, [&] {
        auto last = clocktime::Now();
        int backwards = 0;
        while (!stop) {
            const auto now = clocktime::Now();
            backwards += now < last ? 1 : 0;
            last = now;
        }
        return backwards;
    });

    auto last = clocktime::Now();
    for (const double scale : {1000.0, 1.0, 10000.0, 0.5, 100.0, 1.0}) {
        clocktime::SetScale(scale);
        int backwards = 0;
        for (int reading = 0; reading < 1000; ++reading) {
            const auto now = clocktime::Now();
            backwards += now < last ? 1 : 0;
            last = now;
        }
        EXPECT_EQ(backwards, 0) << "at scale " << scale;
    }
    // Back to real time the clock keeps what it gained and goes on from there.
    clocktime::SetScale(10000);
    const auto before = clocktime::Now();
    std::this_thread::sleep_for(10ms);
    clocktime::Reset();
    EXPECT_GE(clocktime::Now() - before, 100s);
    EXPECT_EQ(clocktime::Scale(), 1);

    stop = true;
    EXPECT_EQ(reader.get(), 0);
}

class BadScaleTest : public testing::TestWithParam<double> {};

TEST_P(BadScaleTest, IsRefusedAndTheScaleStays) {
    testsupport::FastClock fast(100);
    EXPECT_THROW(clocktime::SetScale(GetParam()), std::invalid_argument);
    EXPECT_EQ(clocktime::Scale(), 100);
}

INSTANTIATE_TEST_SUITE_P(Clock, BadScaleTest,
                         testing::Values(0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity()));

TEST(Clock, ASleepFollowsAScaleChange) {
    testsupport::FastClock fast(1);
    std::atomic<bool> sleeping{false};
    auto sleeper = std::async(std::launch::async, [&] {
        sleeping = true;
        clocktime::SleepFor(60s);
    });
    while (!sleeping) {
        std::this_thread::yield();
    }
    // Give the sleeper time to fall asleep at scale 1; if it has not, the test still holds.
    std::this_thread::sleep_for(50ms);
    const auto realStart = RealClock::now();
    clocktime::SetScale(10000);
    ASSERT_EQ(sleeper.wait_for(10s), std::future_status::ready)
        << "a minute of clock time at scale 10000 lasts a few milliseconds";
    EXPECT_LT(RealClock::now() - realStart, 10s);
}

TEST(Clock, WaitForEndsOnTheConditionOrAfterTheClockTime) {
    testsupport::FastClock fast(1000);
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;

    {
        std::unique_lock lock(mutex);
        const auto realStart = RealClock::now();
        EXPECT_FALSE(clocktime::WaitFor(changed, lock, 10s, [&] { return ready; }));
        EXPECT_GE(RealClock::now() - realStart, 10ms);
    }

    auto setter = std::async(std::launch::async, [&] {
        std::lock_guard lock(mutex);
        ready = true;
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(clocktime::WaitFor(changed, lock, 1h, [&] { return ready; }));
    lock.unlock();
    setter.get();
}

} // namespace
