// Makes a test's thread the GUI thread.
#include "tests/support/GuiThread.h"

#include "platform/sync/Synchronize.h"

namespace testsupport {

GuiThread::GuiThread() {
    gui::SetGuiThread();
}

GuiThread::~GuiThread() {
    gui::Reset();
}

bool GuiThread::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool result = false;
    gui::ServeUntil([&] {
        result = done();
        return result || std::chrono::steady_clock::now() >= deadline;
    });
    return result;
}

} // namespace testsupport
