// The one clock for every "now" and every sleep, which tests can run faster than real time.
// (The namespace is not named "clock": that is a C library function in the global scope.)
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace clocktime {

using TimePoint = std::chrono::system_clock::time_point;
using Duration = std::chrono::system_clock::duration;

/// The current time of the system (wall-clock, UTC). While the clock runs at a scale above 1,
/// it advances that many times faster than real time from the moment the scale was set.
/// Thread-safe and monotonic across scale changes.
TimePoint Now();

/// Sleeps for `duration` of the clock's time (duration / scale of real time). A scale change
/// during the sleep applies to the rest of it.
void SleepFor(Duration duration);

/// The real time that `duration` of the clock's time takes at the current scale.
std::chrono::nanoseconds ToReal(Duration duration);

/// Waits on `cv` until `done()` holds or `duration` of the clock's time has passed.
/// Returns the last value of `done()`. `lock` must hold the mutex guarding what `done` reads.
template <typename Predicate>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration duration,
             Predicate done) {
    return cv.wait_for(lock, ToReal(duration), done);
}

/// Runs the clock `scale` times faster than real time (1 is real time). For tests only.
/// Throws std::invalid_argument for a scale that is not positive.
void SetScale(double scale);

/// The current scale.
double Scale();

/// Back to real time (scale 1), keeping Now() monotonic.
void Reset();

} // namespace clocktime
