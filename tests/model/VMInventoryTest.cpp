// Tests of the inventory pass: summary stage, request lists, removal and the calls it makes.
#include "model/HyperVServerItem.h"
#include "model/RequestLists.h"
#include "model/VirtualMachineCollection.h"
#include "model/VirtualMachineItem.h"

#include "platform/clock/Clock.h"
#include "sim/CimStore.h"

#include "tests/support/ComponentWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using model::THyperVServerItem;
using model::TVirtualMachineItem;

struct HostCase {
    std::string host;
    std::string nameSpace;
    std::string idPrefix; // of the host's VM identifiers
};

void PrintTo(const HostCase& row, std::ostream* out) {
    *out << row.host;
}

std::string GenerationName(const testing::TestParamInfo<HostCase>& row) {
    return row.param.host == "HV-OLD" ? "V1" : "V2";
}

const HostCase kOld{"HV-OLD", "root\\virtualization", "11111111"};
const HostCase kNew{"HV-NEW", "root\\virtualization\\v2", "22222222"};

class VMInventoryTest : public testsupport::ComponentWorld,
                        public testing::WithParamInterface<HostCase> {
protected:
    VMInventoryTest() : ComponentWorld("vm-pass-each-generation.json") {
        tolvane->ReconnectMilliSec = 1000000;
        tolvane->PollMachinesActive = false;
        tolvane->PollFocusedMachineActive = false;
    }

    const HostCase& Case() const { return GetParam(); }

    // The host connected, with the VMs of its connection pass taken away again.
    THyperVServerItem* ConnectedEmpty() {
        THyperVServerItem* host = AddHost(Case().host);
        EXPECT_EQ(host->Connect(-1), model::ssConnected);
        tolvane->ClearMachines(host);
        world->Calls().Clear();
        return host;
    }

    void Pass(THyperVServerItem* host, const std::string& stages,
              const std::string& request = model::kHostPollRequestList) {
        tolvane->GetVMSummaryInformationInt(nullptr, "", host, stages, request, nullptr, nullptr);
    }

    std::vector<std::string> ElementNames(THyperVServerItem* host) {
        auto lock = tolvane->Lock();
        std::vector<std::string> names;
        for (std::size_t i = 0; i < host->VMList.Count(); ++i) {
            names.push_back(host->VMList.Items(i)->ElementName);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::shared_ptr<TVirtualMachineItem> Machine(THyperVServerItem* host, const std::string& suffix) {
        auto lock = tolvane->Lock();
        return host->VMList.ItemByName(Case().idPrefix + suffix);
    }

    // The calls the host's virtualization namespace answered.
    std::vector<sim::CallRecord> VirtualizationCalls() {
        std::vector<sim::CallRecord> calls;
        for (auto& call : world->Calls().Records()) {
            if (call.Host == Case().host && call.Namespace == Case().nameSpace) {
                calls.push_back(std::move(call));
            }
        }
        return calls;
    }

    std::vector<sim::CallRecord> SummaryCalls() {
        std::vector<sim::CallRecord> calls;
        for (auto& call : VirtualizationCalls()) {
            if (call.Kind == sim::CallKind::Method && call.Text == "GetSummaryInformation") {
                calls.push_back(std::move(call));
            }
        }
        return calls;
    }

    // Lets the clock pass the window in which a VM met by an earlier pass survives removal.
    void LetTheRemovalWindowPass() {
        const auto until = clocktime::Now() + tolvane->Times.VMRemovalAge + std::chrono::seconds(1);
        ASSERT_TRUE(WaitFor([&] { return clocktime::Now() > until; }));
    }

    sim::CimStore& Store() { return *world->FindHost(Case().host)->Store(Case().nameSpace); }

    // A VM made on the host behind the component's back: its computer system and settings.
    void AddVmOnHost(const std::string& id, const std::string& name) {
        std::lock_guard lock(world->Mutex());
        const bool v2 = Case().nameSpace.ends_with("v2");
        sim::CimInstance system = Store().NewInstance("Msvm_ComputerSystem");
        system.Set("CreationClassName", "Msvm_ComputerSystem");
        system.Set("Name", id);
        system.Set("ElementName", name);
        system.Set("Caption", "Virtual Machine");
        system.Set("EnabledState", wmi::Variant::UInt16(3));
        Store().CreateInstance(system);
        sim::CimInstance settings = Store().NewInstance("Msvm_VirtualSystemSettingData");
        settings.Set("InstanceID", "Microsoft:" + id);
        settings.Set("ElementName", name);
        if (v2) {
            settings.Set("VirtualSystemIdentifier", id);
            settings.Set("ConfigurationID", id);
            settings.Set("VirtualSystemType", "Microsoft:Hyper-V:System:Realized");
        } else {
            settings.Set("SystemName", id);
            settings.Set("SettingType", wmi::Variant::UInt16(3));
        }
        Store().CreateInstance(settings);
    }

    // Deletes a VM on the host: its computer system and its current settings.
    void DeleteVmOnHost(const std::string& id) {
        std::lock_guard lock(world->Mutex());
        Store().DeleteInstance("Msvm_ComputerSystem.CreationClassName=\"Msvm_ComputerSystem\",Name=\"" +
                               id + "\"");
        Store().DeleteInstance("Msvm_VirtualSystemSettingData.InstanceID=\"Microsoft:" + id + "\"");
    }
};

TEST_P(VMInventoryTest, TheSummaryStageListsEveryVMOnceAndSkipsSnapshotsAndPlannedSystems) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "3");
    EXPECT_EQ(SummaryCalls().size(), 3u) << "one call per VM, none for snapshots or planned VMs";
    const std::string prefix = Case().host == "HV-OLD" ? "OLD-" : "NEW-";
    EXPECT_EQ(ElementNames(host),
              (std::vector<std::string>{prefix + "DB", prefix + "TEST", prefix + "WEB"}));
    EXPECT_EQ(tolvane->VirtualMachineCollection().Count(), 3u);
    for (const auto& call : SummaryCalls()) {
        EXPECT_EQ(call.InParameter("RequestedInformation"),
                  "0|1|2|3|4|100|101|102|103|104|105|106|109|110|111|112|113");
        EXPECT_NE(call.InParameter("SettingData").find("Msvm_VirtualSystemSettingData"),
                  std::string::npos);
    }
}

TEST_P(VMInventoryTest, TheSummaryStageQueriesTheSettingDataByTheGenerationsKey) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "3");
    const std::string columns =
        Case().host == "HV-OLD" ? "SystemName,SettingType" : "ConfigurationID,VirtualSystemType";
    EXPECT_EQ(world->Calls().Queries(Case().host),
              (std::vector<std::string>{"SELECT * FROM Msvm_VirtualSystemManagementService",
                                        "SELECT " + columns + " FROM Msvm_VirtualSystemsettingData",
                                        "SELECT * FROM Msvm_MemorySettingData WHERE InstanceID LIKE \"%" +
                                            Case().idPrefix + "-0000-4000-8000-000000000002%\" ",
                                        "SELECT * FROM Msvm_MemorySettingData WHERE InstanceID LIKE \"%" +
                                            Case().idPrefix + "-0000-4000-8000-000000000003%\" "}));
}

TEST_P(VMInventoryTest, AVMAddedOnTheHostAppearsAndADeletedOneDisappearsWithARecord) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "3");
    const std::string added = Case().idPrefix + "-0000-4000-8000-0000000000AA";
    AddVmOnHost(added, "ADDED");
    Pass(host, "3");
    ASSERT_TRUE(Machine(host, "-0000-4000-8000-0000000000AA"));
    {
        auto lock = tolvane->Lock();
        EXPECT_EQ(Machine(host, "-0000-4000-8000-0000000000AA")->ElementName, "ADDED");
    }

    const std::string deleted = Case().idPrefix + "-0000-4000-8000-000000000003";
    DeleteVmOnHost(deleted);
    LetTheRemovalWindowPass();
    Pass(host, "3");
    EXPECT_FALSE(Machine(host, "-0000-4000-8000-000000000003"));
    EXPECT_TRUE(Machine(host, "-0000-4000-8000-0000000000AA"));
    EXPECT_EQ(tolvane->VirtualMachineCollection().Count(), 3u);
    const auto records = tolvane->LogFile.Records();
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const model::LogRecord& record) {
        return record.Title == "Get VM Information" &&
               record.Description == "VM: " + deleted + " From host:" + Case().host;
    }));
}

TEST_P(VMInventoryTest, APassWhoseStagesListedNoVMRemovesNone) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "0");
    ASSERT_EQ(ElementNames(host).size(), 3u);
    LetTheRemovalWindowPass();
    // Stage "0" ran host-wide a moment ago, so this pass enumerates nothing.
    Pass(host, "0");
    EXPECT_EQ(ElementNames(host).size(), 3u);
}

TEST_P(VMInventoryTest, AHostWidePassMakesExactlyTheCallsItsWorldCallsFor) {
    THyperVServerItem* host = ConnectedEmpty();
    auto connection = tolvane->GetWMIService(*host);
    world->Calls().Clear();
    tolvane->GetVirtualMachinesInt(connection.Services, host, "", false);
    // Two queries, one summary per VM, and a memory read for each VM without memory usage
    // (the off VM and the one that reports 0).
    const auto first = VirtualizationCalls();
    EXPECT_EQ(first.size(), 2u + 3u + 2u);
    EXPECT_EQ(SummaryCalls().size(), 3u);

    world->Calls().Clear();
    tolvane->GetVirtualMachinesInt(connection.Services, host, "", false);
    EXPECT_EQ(VirtualizationCalls().size(), 2u + 3u) << "the memory settings were read once";
}

INSTANTIATE_TEST_SUITE_P(Generations, VMInventoryTest, testing::Values(kOld, kNew),
                         GenerationName);

class VMSummaryValuesTest : public VMInventoryTest {};

TEST_P(VMSummaryValuesTest, TheSummaryValuesReachTheVMItem) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "3");
    const auto web = Machine(host, "-0000-4000-8000-000000000001");
    const auto db = Machine(host, "-0000-4000-8000-000000000002");
    const auto off = Machine(host, "-0000-4000-8000-000000000003");
    ASSERT_TRUE(web && db && off);
    auto lock = tolvane->Lock();
    EXPECT_EQ(web->CPUCount, 2);
    EXPECT_EQ(web->CPULoad, 40);
    EXPECT_EQ(web->EnabledState, 2);
    EXPECT_EQ(web->Memory, 2048);
    EXPECT_EQ(web->Heartbeat, 2);
    EXPECT_EQ(web->Uptime, 2600000000) << "above 2147483647 ms the uptime is kept";
    EXPECT_NE(web->GuestOperatingSystem.find("Windows Server"), std::string::npos);
    EXPECT_EQ(web->ProcessorLoadHistory.substr(0, 6), "40|40|");
    EXPECT_EQ(off->GuestOperatingSystem, "NULL") << "a null text is not empty";
    EXPECT_EQ(off->EnabledState, 3);
    EXPECT_TRUE(db->GotMemInfo) << "MemoryUsage 0 reads the memory settings";
    EXPECT_EQ(db->MemoryVirtualQuantity, 4096);
    EXPECT_EQ(db->MemoryReservation, 1024);
    EXPECT_EQ(db->MemoryLimit, 8192);
    EXPECT_EQ(db->MemoryAvailable, "20");
    EXPECT_FALSE(web->GotMemInfo) << "a VM that reports its memory usage is not read";
}

TEST_P(VMSummaryValuesTest, ARequestListGetsNameAndElementNameAppended) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "3", "100,101");
    ASSERT_FALSE(SummaryCalls().empty());
    EXPECT_EQ(SummaryCalls().front().InParameter("RequestedInformation"), "100|101|0|1");
    EXPECT_EQ(ElementNames(host).size(), 3u) << "the names are filled without being asked for";
}

TEST_P(VMSummaryValuesTest, ARequestEntryThatIsNoNumberEndsThePassAndUnlocksTheList) {
    THyperVServerItem* host = ConnectedEmpty();
    EXPECT_THROW(Pass(host, "3", "0,abc"), std::invalid_argument);
    EXPECT_TRUE(SummaryCalls().empty());
    auto lock = tolvane->Lock();
    EXPECT_FALSE(host->VMList.Locked);
}

TEST_P(VMSummaryValuesTest, ALockedListIsLeftAloneAndStaysLocked) {
    THyperVServerItem* host = ConnectedEmpty();
    {
        auto lock = tolvane->Lock();
        host->VMList.Locked = true;
    }
    Pass(host, "3");
    EXPECT_TRUE(VirtualizationCalls().empty());
    auto lock = tolvane->Lock();
    EXPECT_TRUE(host->VMList.Locked);
    EXPECT_EQ(host->VMList.Count(), 0u);
}

TEST_P(VMSummaryValuesTest, APassForOneVMRemovesNothing) {
    THyperVServerItem* host = ConnectedEmpty();
    Pass(host, "3");
    LetTheRemovalWindowPass();
    tolvane->GetVMSummaryInformationInt(nullptr, Case().idPrefix + "-0000-4000-8000-000000000001",
                                        host, "3", model::kHostPollRequestList, nullptr, nullptr);
    EXPECT_EQ(ElementNames(host).size(), 3u);
    EXPECT_EQ(SummaryCalls().size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Generations, VMSummaryValuesTest, testing::Values(kOld, kNew),
                         GenerationName);

} // namespace
