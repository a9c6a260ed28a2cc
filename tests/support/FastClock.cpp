// Runs the process's clock fast for a test.
#include "tests/support/FastClock.h"

#include "platform/clock/Clock.h"

namespace testsupport {

FastClock::FastClock(double scale) : previous_(clocktime::Scale()) {
    clocktime::SetScale(scale);
}

FastClock::~FastClock() {
    clocktime::SetScale(previous_);
}

} // namespace testsupport
