// Faults on demand: each kind, as a test sets it through the world's control API or a file.
#include "platform/clock/Clock.h"
#include "platform/wmi/Backend.h"
#include "platform/wmi/Error.h"
#include "sim/Backend.h"
#include "sim/World.h"
#include "sim/WorldLoader.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/FastClock.h"
#include "tests/support/FixtureWorld.h"

#include <gtest/gtest.h>

namespace {

const std::string kV2 = "root\\virtualization\\v2";

using testsupport::ErrorOf;

class FaultsTest : public testing::Test {
protected:
    testsupport::FastClock clock{1000.0};
    testsupport::FixtureWorld world{"two-generations.json"};

    void Add(sim::FaultKind kind, const std::string& nameSpace = {},
             const std::string& cimClass = {}, const std::string& method = {}) {
        sim::FaultSetup fault;
        fault.Host = "hv12.lab.local";
        fault.Kind = kind;
        fault.Namespace = nameSpace;
        fault.Class = cimClass;
        fault.Method = method;
        fault.Error = wmi::kProviderFailure;
        fault.ReturnValue = 32768;
        fault.Latency = std::chrono::seconds(30);
        world.World().AddFault(fault);
    }
    std::int64_t Ping(const std::string& address) {
        return world.Connect(".")
            ->ExecQuery("SELECT * FROM Win32_PingStatus WHERE Address = '" + address + "'")
            .First()
            ->Get("StatusCode")
            .AsInt64();
    }
    wmi::ObjectPtr StartVm(const wmi::ServicesPtr& services) {
        const auto vm =
            services->ExecQuery("SELECT * FROM Msvm_ComputerSystem WHERE ElementName = 'BOTH-OFF'")
                .First();
        auto in = vm->InParameters("RequestStateChange");
        in->Set("RequestedState", wmi::Variant::UInt16(2));
        return vm->ExecMethod_("RequestStateChange", in);
    }
};

TEST_F(FaultsTest, DownHostFailsPingAndConnection) {
    Add(sim::FaultKind::Down);
    EXPECT_EQ(Ping("HV12"), 11010);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV12"); }), wmi::kRpcServerUnavailable);
    world.World().RemoveFaults("HV12", sim::FaultKind::Down);
    EXPECT_EQ(Ping("HV12"), 0);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV12"); }), 0u);
}

TEST_F(FaultsTest, UnreachableWmiStillAnswersPing) {
    Add(sim::FaultKind::WmiUnreachable);
    EXPECT_EQ(Ping("HV12"), 0);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV12"); }), wmi::kRpcServerUnavailable);
}

TEST_F(FaultsTest, WrongCredentialsRefuseEveryone) {
    Add(sim::FaultKind::WrongCredentials);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV12"); }), wmi::kAccessDenied);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV08"); }), 0u);
}

TEST_F(FaultsTest, MissingNamespaceLeavesTheOthers) {
    Add(sim::FaultKind::MissingNamespace, kV2);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV12", kV2); }), wmi::kInvalidNamespace);
    EXPECT_EQ(ErrorOf([&] { world.Connect("HV12", "root\\virtualization"); }), 0u);
}

TEST_F(FaultsTest, LatencyPassesThroughTheClock) {
    Add(sim::FaultKind::Latency, kV2, "Msvm_ComputerSystem");
    auto services = world.Connect("HV12", kV2);
    const auto start = clocktime::Now();
    services->ExecQuery("SELECT * FROM Msvm_VirtualSystemManagementService");
    EXPECT_LT(clocktime::Now() - start, std::chrono::seconds(30));
    services->ExecQuery("SELECT * FROM Msvm_ComputerSystem");
    EXPECT_GE(clocktime::Now() - start, std::chrono::seconds(30));
}

TEST_F(FaultsTest, QueryFailsForTheClassAndItsSubclasses) {
    Add(sim::FaultKind::QueryFails, kV2, "CIM_ComputerSystem");
    auto services = world.Connect("HV12", kV2);
    EXPECT_EQ(ErrorOf([&] { services->ExecQuery("SELECT * FROM Msvm_ComputerSystem"); }),
              wmi::kProviderFailure);
    EXPECT_EQ(ErrorOf([&] { services->InstancesOf("Msvm_ComputerSystem"); }),
              wmi::kProviderFailure);
    EXPECT_EQ(ErrorOf([&] { services->ExecQuery("SELECT * FROM Msvm_VirtualSystemSettingData"); }),
              0u);
}

TEST_F(FaultsTest, MethodFailsOrReturnsAGivenCode) {
    auto services = world.Connect("HV12", kV2);
    Add(sim::FaultKind::MethodFails, kV2, "Msvm_ComputerSystem", "RequestStateChange");
    EXPECT_EQ(ErrorOf([&] { StartVm(services); }), wmi::kProviderFailure);
    world.World().RemoveFaults();
    Add(sim::FaultKind::MethodReturns, kV2, "Msvm_ComputerSystem", "RequestStateChange");
    EXPECT_EQ(StartVm(services)->Get("ReturnValue").AsInt64(), 32768);
    EXPECT_EQ(services->ExecQuery("SELECT * FROM Msvm_ConcreteJob").Count(), 0u);
}

TEST(FaultsFromWorldFile, FaultsBlockApplies) {
    const auto world = sim::LoadWorld(R"({"hosts": [
        {"name": "H", "os": {"caption": "Windows Server 2016", "version": "10.0.14393"}}],
        "faults": [{"host": "H", "kind": "queryFails", "class": "Win32_OperatingSystem",
                    "error": "0x80041013"}]})",
                                      "faults.json");
    sim::SetCurrentWorld(world);
    sim::RegisterBackend();
    wmi::SelectBackend("sim");
    wmi::ConnectArgs args;
    args.Server = "H";
    auto services = wmi::CreateLocator()->ConnectServer(args);
    EXPECT_EQ(ErrorOf([&] { services->ExecQuery("SELECT * FROM Win32_OperatingSystem"); }),
              wmi::kProviderLoadFailure);
    sim::SetCurrentWorld(nullptr);
}

} // namespace
