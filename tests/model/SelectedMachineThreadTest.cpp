// Tests of the focused-VM thread's poll of CurrentMachine.
#include "model/SelectedMachineThread.h"

#include "model/HyperVServerCollection.h"
#include "model/HyperVServerItem.h"
#include "model/Tolvane.h"
#include "model/VirtualMachineCollection.h"
#include "model/VirtualMachineItem.h"

#include "tests/support/FastClock.h"
#include "tests/support/GuiThread.h"
#include "tests/support/ShrunkTiming.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class SelectedMachineThreadTest : public testing::Test {
protected:
    SelectedMachineThreadTest() {
        tolvane.PollFocusedMachineMilliSec = 200;
        host = tolvane.HyperVServerCollection().Add().get();
        {
            auto lock = tolvane.Lock();
            host->ServerNameOrIP = ".";
        }
        vm = tolvane.VirtualMachineCollection().Add(host, model::wmi2012R2);
        tolvane.OnSelectedMachineUpdated = [this](const std::shared_ptr<model::TVirtualMachineItem>&) {
            onGuiThread = onGuiThread && std::this_thread::get_id() == guiThread;
            ++updates;
        };
    }

    bool Served(const std::function<bool()>& done, std::chrono::milliseconds bound) {
        return gui.ServeUntil(done, bound);
    }

    testsupport::FastClock clock;
    testsupport::GuiThread gui;
    model::TTolvane tolvane{{}, testsupport::ShrunkTiming()};
    model::THyperVServerItem* host = nullptr;
    std::shared_ptr<model::TVirtualMachineItem> vm;
    const std::thread::id guiThread = std::this_thread::get_id();
    int updates = 0;
    bool onGuiThread = true;
};

TEST_F(SelectedMachineThreadTest, PollsTheCurrentMachineOnTheGuiThread) {
    tolvane.SelectMachine(vm);
    EXPECT_TRUE(Served([&] { return updates >= 3; }, std::chrono::seconds(10)));
    EXPECT_TRUE(onGuiThread);
    auto lock = tolvane.Lock();
    EXPECT_GT(vm->LastFocusPoll, std::chrono::system_clock::time_point{});
}

TEST_F(SelectedMachineThreadTest, WithoutCurrentMachineOrWhenSwitchedOffItOnlySleeps) {
    Served([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(updates, 0);
    tolvane.PollFocusedMachineActive = false;
    tolvane.SelectMachine(vm);
    Served([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(updates, 0);
}

TEST_F(SelectedMachineThreadTest, ADeletedCurrentMachineIsNoLongerPolled) {
    tolvane.SelectMachine(vm);
    ASSERT_TRUE(Served([&] { return updates >= 1; }, std::chrono::seconds(10)));
    tolvane.VirtualMachineCollection().Clear();
    Served([] { return false; }, std::chrono::milliseconds(50));
    const int seen = updates;
    Served([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(updates, seen);
}

} // namespace
