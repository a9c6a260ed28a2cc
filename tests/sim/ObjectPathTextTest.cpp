// Object paths: WMI's key order and escaping, and parsing every form back.
#include "sim/ObjectPathText.h"

#include "platform/wmi/Error.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

struct FormatCase {
    std::string name;
    std::string className;
    std::vector<PathKey> keys;
    std::string relPath;
};

class FormatRelPathTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatRelPathTest, WritesAsWmiDoes) {
    EXPECT_EQ(FormatRelPath(GetParam().className, GetParam().keys), GetParam().relPath);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FormatRelPathTest,
    testing::Values(
        FormatCase{"KeysInAlphabeticalOrderWithoutCase",
                   "Msvm_ComputerSystem",
                   {{"Name", "EAE4"}, {"creationClassName", "Msvm_ComputerSystem"}},
                   R"(Msvm_ComputerSystem.creationClassName="Msvm_ComputerSystem",Name="EAE4")"},
        FormatCase{"BackslashDoubled",
                   "Msvm_MemorySettingData",
                   {{"InstanceID", R"(Microsoft:9F22\4764)"}},
                   R"(Msvm_MemorySettingData.InstanceID="Microsoft:9F22\\4764")"},
        FormatCase{"QuoteEscaped",
                   "Win32_Service",
                   {{"Name", R"(say "hi")"}},
                   R"(Win32_Service.Name="say \"hi\"")"},
        FormatCase{
            "NumberBare", "Win32_Process", {{"Handle", "4", false}}, "Win32_Process.Handle=4"},
        FormatCase{"Singleton", "Win32_WMISetting", {}, "Win32_WMISetting=@"},
        FormatCase{
            "ReferenceKeyEscapedOnce",
            "Msvm_SystemDevice",
            {{"PartComponent", R"(\\H\root:CIM_LogicalDevice.DeviceID="a\\b")"}},
            R"(Msvm_SystemDevice.PartComponent="\\\\H\\root:CIM_LogicalDevice.DeviceID=\"a\\\\b\"")"}),
    [](const auto& row) { return row.param.name; });

TEST(FormatPath, JoinsServerNamespaceAndRelativePath) {
    EXPECT_EQ(FormatPath("HOST", "root\\virtualization\\v2", "Msvm_ConcreteJob.InstanceID=\"F1\""),
              R"(\\HOST\root\virtualization\v2:Msvm_ConcreteJob.InstanceID="F1")");
}

struct ParseCase {
    std::string name;
    std::string text;
    ParsedPath expected;
};

class ParseObjectPathTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseObjectPathTest, SplitsThePath) {
    const ParsedPath parsed = ParseObjectPath(GetParam().text);
    const ParsedPath& expected = GetParam().expected;
    EXPECT_EQ(parsed.Server, expected.Server);
    EXPECT_EQ(parsed.Namespace, expected.Namespace);
    EXPECT_EQ(parsed.Class, expected.Class);
    EXPECT_EQ(parsed.IsSingleton, expected.IsSingleton);
    ASSERT_EQ(parsed.Keys.size(), expected.Keys.size());
    for (std::size_t i = 0; i < parsed.Keys.size(); ++i) {
        EXPECT_EQ(parsed.Keys[i].Name, expected.Keys[i].Name);
        EXPECT_EQ(parsed.Keys[i].Value, expected.Keys[i].Value);
        EXPECT_EQ(parsed.Keys[i].Quoted, expected.Keys[i].Quoted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseObjectPathTest,
    testing::Values(
        ParseCase{
            "Full",
            R"(\\HOST\root\virtualization\v2:Msvm_ComputerSystem.CreationClassName="Msvm_ComputerSystem",Name="A:B")",
            {"HOST",
             R"(root\virtualization\v2)",
             "Msvm_ComputerSystem",
             {{"CreationClassName", "Msvm_ComputerSystem"}, {"Name", "A:B"}},
             false}},
        ParseCase{"ForwardSlashes",
                  R"(//./root/cimv2:Win32_Process.Handle="4")",
                  {".", R"(root\cimv2)", "Win32_Process", {{"Handle", "4"}}, false}},
        ParseCase{"NamespaceOnly",
                  R"(root\cimv2:Win32_Process.Handle=4)",
                  {"", R"(root\cimv2)", "Win32_Process", {{"Handle", "4", false}}, false}},
        ParseCase{
            "Relative",
            R"(Msvm_MemorySettingData.InstanceID="Microsoft:9F22\\4764")",
            {"", "", "Msvm_MemorySettingData", {{"InstanceID", R"(Microsoft:9F22\4764)"}}, false}},
        ParseCase{"SingleQuotes",
                  R"(Win32_Service.Name='it\'s')",
                  {"", "", "Win32_Service", {{"Name", "it's"}}, false}},
        ParseCase{"ShortForm",
                  R"(Win32_Service="Alerter")",
                  {"", "", "Win32_Service", {{"", "Alerter"}}, false}},
        ParseCase{"NegativeAndBoolean",
                  "Sample.A=-7,B=TRUE",
                  {"", "", "Sample", {{"A", "-7", false}, {"B", "TRUE", false}}, false}},
        ParseCase{
            "EscapedReference",
            R"(Msvm_SystemDevice.PartComponent="\\\\H\\root:CIM_LogicalDevice.DeviceID=\"a\\\\b\"")",
            {"",
             "",
             "Msvm_SystemDevice",
             {{"PartComponent", R"(\\H\root:CIM_LogicalDevice.DeviceID="a\\b")"}},
             false}},
        ParseCase{"Singleton", "Win32_WMISetting=@", {"", "", "Win32_WMISetting", {}, true}},
        ParseCase{"ClassOnly", "Msvm_ComputerSystem", {"", "", "Msvm_ComputerSystem", {}, false}},
        ParseCase{"ClassWithNamespace",
                  R"(\\HOST\root\cimv2:StdRegProv)",
                  {"HOST", R"(root\cimv2)", "StdRegProv", {}, false}}),
    [](const auto& row) { return row.param.name; });

class MalformedPathTest : public testing::TestWithParam<std::string> {};

TEST_P(MalformedPathTest, IsAnInvalidObjectPath) {
    try {
        ParseObjectPath(GetParam());
        FAIL() << "parsed";
    } catch (const wmi::Error& error) {
        EXPECT_EQ(error.Code(), wmi::kInvalidObjectPath);
        EXPECT_STREQ(error.what(), "Invalid object path ");
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, MalformedPathTest,
                         testing::Values("", ".", "1Class", "Class.", "Class.Key", "Class.Key=",
                                         R"(Class.Key="open)", "Class.Key=abc", R"(Class.Key="v"x)",
                                         R"(Class.A="1",)", R"(Class.A="1" ,B="2")", "Class=@x",
                                         "Class extra", R"(\\SERVER)", R"(\\SERVER\root)",
                                         R"(\\\root:Class)", R"(root\\cimv2:Class)", ":Class",
                                         "a.b=1:Class", R"(root\:Class)", R"(Class="a","b")",
                                         R"(Class.Key="ends in \)"));

TEST(ParseObjectPath, GivesBackWhatFormatWrote) {
    const std::vector<PathKey> keys{{"InstanceID", R"(odd \ "value" with, comma = and : colon)"},
                                    {"Count", "12", false}};
    const std::string relPath = FormatRelPath("Sample_Class", keys);
    const ParsedPath parsed = ParseObjectPath(FormatPath("H", "root\\v2", relPath));
    EXPECT_EQ(FormatRelPath(parsed.Class, parsed.Keys), relPath);
    EXPECT_EQ(parsed.Namespace, "root\\v2");
}

TEST(ComparablePath, EqualForOneObjectHoweverWritten) {
    EXPECT_EQ(ComparablePath(R"(\\H\root\v2:Msvm_VM.Name="AB",CreationClassName="Msvm_VM")"),
              ComparablePath(R"(msvm_vm.creationclassname='msvm_vm',name='ab')"));
    EXPECT_NE(ComparablePath(R"(Msvm_VM.Name="AB")"), ComparablePath(R"(Msvm_VM.Name="ABC")"));
}

} // namespace
} // namespace sim
