// Tests of the focused-VM thread's poll of CurrentMachine.
#include "model/SelectedMachineThread.h"

#include "model/HyperVServerCollection.h"
#include "model/HyperVServerItem.h"
#include "model/Tolvane.h"
#include "model/VirtualMachineCollection.h"
#include "model/VirtualMachineItem.h"
#include "tests/support/ComponentWorld.h"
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
        tolvane.OnSelectedMachineUpdated =
            [this](const std::shared_ptr<model::TVirtualMachineItem>&) {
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

class SelectedMachineWorldTest : public testsupport::ComponentWorld {
protected:
    SelectedMachineWorldTest() : ComponentWorld("connect-each-generation.json") {
        tolvane->PollMachinesActive = false;
        tolvane->ReconnectMilliSec = 1000000;
        tolvane->PollFocusedMachineMilliSec = 200;
        host = AddHost("HV2012R2");
        host->ConnectInt();
        tolvane->SetActive(true);
    }

    model::THyperVServerItem* host = nullptr;
};

TEST_F(SelectedMachineWorldTest, ReportsTheFocusedVMAfterItsThumbnail) {
    const auto vm = host->VMList.ItemByName("5E1A0C3B-7D2F-4E8A-9B61-201200000001");
    ASSERT_NE(vm, nullptr);
    std::vector<std::shared_ptr<model::TVirtualMachineItem>> reported;
    int thumbnails = 0;
    tolvane->OnMachineBitMapUpdated = [&](const auto& machine) {
        EXPECT_EQ(machine, vm);
        ++thumbnails;
    };
    tolvane->OnSelectedMachineUpdated = [&](const auto& machine) { reported.push_back(machine); };
    tolvane->SelectMachine(vm);
    ASSERT_TRUE(WaitFor([&] { return reported.size() >= 2; }));
    EXPECT_GE(thumbnails, 2);
    EXPECT_EQ(reported.back(), vm);
    EXPECT_EQ(tolvane->CurrentMachine(), vm);
}

TEST_F(SelectedMachineWorldTest, AFailedPollDeselectsTheVM) {
    const auto vm = host->VMList.ItemByName("5E1A0C3B-7D2F-4E8A-9B61-201200000001");
    ASSERT_NE(vm, nullptr);
    world->AddFault(Fault("HV2012R2", sim::FaultKind::WrongCredentials));
    tolvane->SelectMachine(vm);
    EXPECT_TRUE(WaitFor([&] { return tolvane->CurrentMachine() == nullptr; }));
    EXPECT_FALSE(vm->IsFocused);
}

} // namespace
