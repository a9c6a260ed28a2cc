// ConnectServer of the sim backend: server names, credentials, namespaces and their errors.
#include "platform/wmi/Error.h"
#include "sim/World.h"
#include "tests/support/FixtureWorld.h"

#include <gtest/gtest.h>

namespace {

struct ConnectCase {
    std::string name;
    std::string server;
    std::string nameSpace;
    std::string user;
    std::string password;
    std::uint32_t error; // 0: connects
    std::string host;    // the host reached, or the error text
};

class SimConnectTest : public testing::TestWithParam<ConnectCase> {
protected:
    testsupport::FixtureWorld world{"two-generations.json"};
};

TEST_P(SimConnectTest, ResolvesOrRefusesAsRealWmi) {
    const auto& param = GetParam();
    try {
        auto services = world.Connect(param.server, param.nameSpace, param.user, param.password);
        ASSERT_EQ(param.error, 0u) << "connected";
        const bool cimv2 = param.nameSpace.find("irtualization") == std::string::npos;
        const auto cimClass =
            services->Get(cimv2 ? "Win32_OperatingSystem" : "Msvm_ComputerSystem");
        EXPECT_EQ(cimClass->Path_().Server, param.host);
    } catch (const wmi::Error& error) {
        EXPECT_EQ(error.Code(), param.error) << error.what();
        EXPECT_EQ(error.what(), param.host);
    }
}

const std::string kCimv2 = "root\\CIMV2";
const std::string kV1 = "root\\virtualization";
const std::string kV2 = "root\\virtualization\\v2";

INSTANTIATE_TEST_SUITE_P(
    Cases, SimConnectTest,
    testing::Values(ConnectCase{"Dot", ".", kCimv2, "", "", 0, "ADMIN"},
                    ConnectCase{"Empty", "", kCimv2, "", "", 0, "ADMIN"},
                    ConnectCase{"Localhost", "LocalHost", kCimv2, "", "", 0, "ADMIN"},
                    ConnectCase{"LocalName", "admin", "ROOT\\cimv2", "", "", 0, "ADMIN"},
                    ConnectCase{"Alias", "HV12.LAB.local", kCimv2, "", "", 0, "HV12"},
                    ConnectCase{"AddressAlias", "10.1.0.12", kCimv2, "", "", 0, "HV12"},
                    ConnectCase{"LocalWithUser", ".", kCimv2, "LAB\\admin", "x", 0x80041064,
                                "User credentials cannot be used for local connections "},
                    ConnectCase{"UnknownHost", "NOPE", kCimv2, "", "", wmi::kRpcServerUnavailable,
                                "The RPC server is unavailable. "},
                    ConnectCase{"HostDown", "HVDOWN", kCimv2, "", "", wmi::kRpcServerUnavailable,
                                "The RPC server is unavailable. "},
                    ConnectCase{"NoUserWhereCredentialsListed", "HV16", kCimv2, "", "",
                                wmi::kAccessDenied, "Access denied "},
                    ConnectCase{"WrongPassword", "HV16", kCimv2, "LAB\\admin", "secret!1",
                                wmi::kAccessDenied, "Access denied "},
                    ConnectCase{"RightCredentials", "hv16", kCimv2, "lab\\ADMIN", "Secret!1", 0,
                                "HV16"},
                    ConnectCase{"V2OnlyHostHasNoV1", "HV16", kV1, "LAB\\admin", "Secret!1",
                                wmi::kInvalidNamespace, "Invalid namespace "},
                    ConnectCase{"V1OnlyHostHasNoV2", "HV08", kV2, "", "", wmi::kInvalidNamespace,
                                "Invalid namespace "},
                    ConnectCase{"V1Host", "HV08", kV1, "", "", 0, "HV08"},
                    ConnectCase{"Host2012HasV1", "HV12", kV1, "", "", 0, "HV12"},
                    ConnectCase{"Host2012HasV2WithSlashes", "HV12", "root/Virtualization/V2", "",
                                "", 0, "HV12"},
                    ConnectCase{"WorkstationHasNoHyperV", ".", kV2, "", "", wmi::kInvalidNamespace,
                                "Invalid namespace "},
                    ConnectCase{"UnknownNamespace", "HV12", "root\\nothing", "", "",
                                wmi::kInvalidNamespace, "Invalid namespace "}),
    [](const auto& item) { return item.param.name; });

TEST(SimConnect, HostSwitchedOffAfterConnectingAnswersRpcUnavailable) {
    testsupport::FixtureWorld world("two-generations.json");
    auto services = world.Connect("HV12", kV2);
    world.World().SetHostUp("HV12", false);
    try {
        services->ExecQuery("SELECT * FROM Msvm_ComputerSystem");
        FAIL() << "answered";
    } catch (const wmi::Error& error) {
        EXPECT_EQ(error.Code(), wmi::kRpcServerUnavailable);
    }
    world.World().SetHostUp("HV12", true);
    EXPECT_EQ(services->ExecQuery("SELECT * FROM Msvm_ComputerSystem").Count(), 3u);
}

TEST(SimConnect, EveryCallIsLogged) {
    testsupport::FixtureWorld world("two-generations.json");
    auto services = world.Connect("HV12", kV2);
    services->ExecQuery("SELECT * FROM Msvm_ComputerSystem WHERE ElementName = 'BOTH-OFF'");
    auto vm =
        services->ExecQuery("SELECT * FROM Msvm_ComputerSystem WHERE ElementName = 'BOTH-OFF'")
            .First();
    auto in = vm->InParameters("RequestStateChange");
    in->Set("RequestedState", wmi::Variant::UInt16(2));
    vm->ExecMethod_("RequestStateChange", in);

    auto& calls = world.World().Calls();
    EXPECT_EQ(calls.Records(sim::CallKind::Connect, "hv12").size(), 1u);
    EXPECT_EQ(calls.Queries("HV12").front(),
              "SELECT * FROM Msvm_ComputerSystem WHERE ElementName = 'BOTH-OFF'");
    const auto methods = calls.Records(sim::CallKind::Method);
    ASSERT_EQ(methods.size(), 1u);
    EXPECT_EQ(methods[0].Text, "RequestStateChange");
    EXPECT_EQ(methods[0].Namespace, kV2);
    EXPECT_EQ(methods[0].InParameter("RequestedState"), "2");
    EXPECT_EQ(methods[0].Target, vm->Path_().Path);
}

} // namespace
