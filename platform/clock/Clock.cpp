// The process-wide clock: wall-clock time that tests can run faster than real time.
#include "platform/clock/Clock.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace clocktime {

namespace {

using RealClock = std::chrono::steady_clock;

// At scale 1 Now() is the system's wall clock plus `offset`, the time gained (or lost) while the
// clock ran fast. At any other scale it runs from `anchor`, the clock's time at the last scale
// change, by `scale` times the real time passed since `since`; reading one monotonic clock
// keeps it monotonic.
struct State {
    std::mutex mutex;
    std::condition_variable scaleChanged;
    double scale = 1.0;
    Duration offset{0};
    TimePoint anchor;
    RealClock::time_point since;
    std::uint64_t changes = 0;
};

State& TheState() {
    static State state;
    return state;
}

TimePoint NowLocked(const State& state, std::chrono::system_clock::time_point wallNow,
                    RealClock::time_point realNow) {
    if (state.scale == 1.0) {
        return wallNow + state.offset;
    }
    const auto real = std::chrono::duration<double, Duration::period>(realNow - state.since);
    return state.anchor + std::chrono::duration_cast<Duration>(real * state.scale);
}

// The largest wait handed to the standard library: it adds the wait to steady_clock::now(),
// which must not overflow.
constexpr std::chrono::nanoseconds kLongestWait = std::chrono::nanoseconds::max() / 2;

std::chrono::nanoseconds ToRealAt(Duration duration, double scale) {
    const double real = std::chrono::duration<double, std::nano>(duration).count() / scale;
    if (real >= static_cast<double>(kLongestWait.count())) {
        return kLongestWait;
    }
    if (real <= -static_cast<double>(kLongestWait.count())) {
        return -kLongestWait;
    }
    return std::chrono::nanoseconds(static_cast<std::int64_t>(real));
}

void ChangeScale(double scale) {
    State& state = TheState();
    {
        std::lock_guard lock(state.mutex);
        const auto wallNow = std::chrono::system_clock::now();
        const auto realNow = RealClock::now();
        const TimePoint now = NowLocked(state, wallNow, realNow);
        state.anchor = now;
        state.since = realNow;
        state.offset = now - wallNow;
        state.scale = scale;
        ++state.changes;
    }
    state.scaleChanged.notify_all();
}

} // namespace

TimePoint Now() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return NowLocked(state, std::chrono::system_clock::now(), RealClock::now());
}

void SleepFor(Duration duration) {
    State& state = TheState();
    std::unique_lock lock(state.mutex);
    // A scale change wakes the sleeper, which sleeps the rest at the new scale.
    while (duration > Duration::zero()) {
        const double scale = state.scale;
        const std::uint64_t changes = state.changes;
        const auto start = RealClock::now();
        const bool changed = state.scaleChanged.wait_for(lock, ToRealAt(duration, scale),
                                                         [&] { return state.changes != changes; });
        if (!changed) {
            return;
        }
        const auto real = std::chrono::duration<double, Duration::period>(RealClock::now() - start);
        duration -= std::chrono::duration_cast<Duration>(real * scale);
    }
}

std::chrono::nanoseconds ToReal(Duration duration) {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return ToRealAt(duration, state.scale);
}

void SetScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) {
        throw std::invalid_argument("Clock scale must be a positive number, not " +
                                    std::to_string(scale));
    }
    ChangeScale(scale);
}

double Scale() {
    State& state = TheState();
    std::lock_guard lock(state.mutex);
    return state.scale;
}

void Reset() {
    ChangeScale(1.0);
}

} // namespace clocktime
