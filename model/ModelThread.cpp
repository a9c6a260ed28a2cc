// The base of the component's threads.
#include "model/ModelThread.h"

#include "platform/sync/Synchronize.h"

namespace model {

ModelThread::~ModelThread() {
    Terminate();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void ModelThread::Start() {
    {
        std::lock_guard lock(mutex_);
        ended_ = false;
    }
    thread_ = std::thread([this] {
        try {
            Execute();
        } catch (...) {
            // Execute catches its own failures; nothing may leave a thread.
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        wake_.notify_all();
    });
}

void ModelThread::Terminate() {
    std::lock_guard lock(mutex_);
    terminated_ = true;
    wake_.notify_all();
}

bool ModelThread::Terminated() const {
    std::lock_guard lock(mutex_);
    return terminated_;
}

bool ModelThread::Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

void ModelThread::Join() {
    if (gui::IsGuiThread()) {
        gui::ServeUntil([this] { return Ended(); });
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool ModelThread::Pause(clocktime::Duration duration) {
    std::unique_lock lock(mutex_);
    return !clocktime::WaitFor(wake_, lock, duration, [this] { return terminated_; });
}

} // namespace model
