// Tests of the VM item's texts and setting data.
#include "model/VirtualMachineItem.h"

#include "model/HyperVServerCollection.h"
#include "model/HyperVServerItem.h"
#include "model/Tolvane.h"
#include "model/UpTime.h"
#include "model/VirtualMachineCollection.h"
#include "tests/support/GuiThread.h"

#include <gtest/gtest.h>

namespace {

using model::TVirtualMachineItem;

class VirtualMachineItemTest : public testing::Test {
protected:
    VirtualMachineItemTest() {
        host = tolvane.HyperVServerCollection().Add().get();
        vm = tolvane.VirtualMachineCollection().Add(host, model::wmi2012R2);
    }

    testsupport::GuiThread gui;
    model::TTolvane tolvane;
    model::THyperVServerItem* host = nullptr;
    std::shared_ptr<TVirtualMachineItem> vm;
};

TEST_F(VirtualMachineItemTest, EnabledStateTexts) {
    const std::vector<std::pair<int, std::string>> cases = {{2, "Running"},
                                                            {3, "Stopped"},
                                                            {32768, "Paused"},
                                                            {9, "Paused"},
                                                            {32769, "Suspended"},
                                                            {6, "Suspended"},
                                                            {32770, "Starting..."},
                                                            {10, "Starting..."},
                                                            {32771, "Snappshotting..."},
                                                            {32772, "Migrating..."},
                                                            {32773, "Saving..."},
                                                            {32774, "Stopping..."},
                                                            {4, "Stopping..."},
                                                            {32775, "Deleted"},
                                                            {32776, "Pausing..."},
                                                            {1, "Other"},
                                                            {0, "Unknown"},
                                                            {32777, "32777"}};
    host->SetStatus(model::ssConnected);
    for (const auto& [state, text] : cases) {
        vm->SetEnabledState(state);
        EXPECT_EQ(vm->EnabledStateAsString(), text) << state;
    }
    host->SetStatus(model::ssOffline);
    EXPECT_EQ(vm->EnabledStateAsString(), "Host offline");
    vm->SetHost(nullptr);
    EXPECT_EQ(vm->EnabledStateAsString(), "");
}

TEST_F(VirtualMachineItemTest, SetEnabledStateKeepsThePreviousState) {
    vm->SetEnabledState(3);
    vm->SetEnabledState(2);
    EXPECT_EQ(vm->PreviousEnabledState, 3);
    EXPECT_EQ(vm->EnabledState, 2);
}

TEST_F(VirtualMachineItemTest, HeartbeatTexts) {
    const std::vector<std::pair<int, std::string>> cases = {
        {2, "OK"},  {6, "Error"}, {12, "No Contact"}, {13, "Lost Communication"},
        {0, "N/A"}, {5, "N/A"}};
    for (const auto& [heartbeat, text] : cases) {
        vm->Heartbeat = heartbeat;
        EXPECT_EQ(vm->HeartBeatAsString(), text) << heartbeat;
    }
}

TEST_F(VirtualMachineItemTest, BootOrderNamesTheDevices) {
    vm->BootOrder = "1|2|3|0";
    EXPECT_EQ(vm->BootOrderAsString(), "CD/DVD,IDE,\"Network (Emulated)\",Floppy");
    vm->BootOrder = "2|7";
    EXPECT_EQ(vm->BootOrderAsString(), "IDE,7");
    vm->BootOrder = "";
    EXPECT_EQ(vm->BootOrderAsString(), "");
}

TEST_F(VirtualMachineItemTest, UptimeAboveThirtyTwoBitsIsKept) {
    vm->Uptime = 3000000000LL; // about 34.7 days
    EXPECT_EQ(vm->UpTimeAsString(), "34:17:20:00");
}

TEST(UpTime, FieldsHaveAtLeastTwoDigits) {
    using std::chrono::milliseconds;
    EXPECT_EQ(model::UpTimeText(milliseconds(0)), "00:00:00:00");
    EXPECT_EQ(model::UpTimeText(milliseconds(90061000)), "01:01:01:01");
    EXPECT_EQ(model::UpTimeText(std::chrono::hours(24 * 400)), "400:00:00:00");
    EXPECT_EQ(model::UpTimeText(milliseconds(-5)), "00:00:00:00");
}

TEST(VirtualSystemSettingData, FindsByInstanceIDAndListsChildren) {
    model::TVirtualSystemSettingDataCollection snapshots;
    const auto root = snapshots.Add(model::wmi2012R2);
    root->InstanceID = "Microsoft:A";
    const auto child1 = snapshots.Add(model::wmi2012R2);
    child1->InstanceID = "Microsoft:B";
    child1->Parent = "Msvm_VirtualSystemSettingData.InstanceID=\"Microsoft:A\"";
    const auto child2 = snapshots.Add(model::wmi2012R2);
    child2->InstanceID = "Microsoft:C";
    child2->Parent = "Microsoft:A";

    std::size_t index = 0;
    EXPECT_EQ(snapshots.ItemByInstanceID("Microsoft:C", index), child2);
    EXPECT_EQ(index, 2u);
    index = 3;
    EXPECT_EQ(snapshots.ItemByInstanceID("Microsoft:A", index), nullptr);
    EXPECT_EQ(index, 3u);

    std::vector<std::string> children;
    for (std::size_t i = 0; auto item = snapshots.ItemByParent("Microsoft:A", i); ++i) {
        children.push_back(item->InstanceID);
    }
    EXPECT_EQ(children, (std::vector<std::string>{"Microsoft:B", "Microsoft:C"}));
}

} // namespace
