// Tests of the host states' texts and the WMI version table.
#include "model/ServerStatus.h"

#include <gtest/gtest.h>

namespace {

using namespace model;

TEST(ServerStatus, Texts) {
    EXPECT_EQ(ServerStatusAsString(ssUnknown), "Unknown");
    EXPECT_EQ(ServerStatusAsString(ssNotConnected), "Not Connected");
    EXPECT_EQ(ServerStatusAsString(ssConnecting), "Connecting");
    EXPECT_EQ(ServerStatusAsString(ssConnected), "Connected");
    EXPECT_EQ(ServerStatusAsString(ssNoHyperV), "No Hyper-V");
    EXPECT_EQ(ServerStatusAsString(ssOffline), "Offline");
    EXPECT_EQ(ServerStatusAsString(static_cast<TServerStatusType>(9)), "Unknown");
}

struct VersionCase {
    std::string name;
    std::string version;
    TWMIVersionType expected;
    std::string nameSpace;
};

void PrintTo(const VersionCase& row, std::ostream* out) {
    *out << row.name;
}

class WmiGenerationTest : public testing::TestWithParam<VersionCase> {};

TEST_P(WmiGenerationTest, FollowsTheVersionTable) {
    const WmiGeneration generation = WmiGenerationOf(GetParam().version);
    EXPECT_EQ(generation.Version, GetParam().expected);
    EXPECT_EQ(generation.Namespace, GetParam().nameSpace);
}

const std::string v1 = "root\\virtualization";
const std::string v2 = "root\\virtualization\\v2";

INSTANTIATE_TEST_SUITE_P(Versions, WmiGenerationTest,
                         testing::Values(VersionCase{"Server2008", "6.0.6001", wmi2008, v1},
                                         VersionCase{"Server2008R2", "6.1.7600", wmi2008R2, v1},
                                         VersionCase{"Server2008R2sp1", "6.1.7601", wmi2008R2sp1,
                                                     v1},
                                         VersionCase{"Server2012", "6.2.9200", wmi2012, v2},
                                         VersionCase{"Server2012R2", "6.3.9600", wmi2012R2, v2},
                                         VersionCase{"Server2016", "10.0.14393", wmi2012R2, v2},
                                         VersionCase{"Server2022", "10.0.20348", wmi2012R2, v2},
                                         VersionCase{"Version5", "5.2.3790", wmi2008, v1},
                                         VersionCase{"Version6Other", "6.4.1", wmi2008, v1},
                                         VersionCase{"Empty", "", wmi2008, v1},
                                         VersionCase{"Version1Dot", "1.0", wmi2008, v1}),
                         [](const auto& row) { return row.param.name; });

} // namespace
