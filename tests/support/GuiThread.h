// Makes a test's thread the GUI thread for the lifetime of the test.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

/// Makes the constructing thread the GUI thread; the destructor resets the GUI-thread queue,
/// so a thread still waiting in gui::Synchronize gets an exception instead of hanging.
class GuiThread {
public:
    GuiThread();
    ~GuiThread();
    GuiThread(const GuiThread&) = delete;
    GuiThread& operator=(const GuiThread&) = delete;

    /// Serves Synchronize requests until `done()` holds or `bound` (real time) has passed.
    /// Returns the last value of `done()`.
    bool ServeUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds bound = std::chrono::seconds(10));
};

} // namespace testsupport
