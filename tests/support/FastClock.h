// Runs the process's clock faster than real time for the lifetime of a test.
#pragma once

namespace testsupport {

/// Sets the clock's scale on construction and puts the previous scale back on destruction.
/// Make it the first member of a fixture, so the clock runs fast before anything starts.
class FastClock {
public:
    explicit FastClock(double scale = 100.0);
    ~FastClock();
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;

private:
    double previous_;
};

} // namespace testsupport
