// CIM-XML instance text: the shape GetText_(1) gives, round trips, and strict refusals.
#include "sim/CimXml.h"

#include "platform/wmi/Error.h"
#include "sim/CimStore.h"
#include "tests/sim/TestStore.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(CimXmlWrite, HasTheShapeRealWmiGives) {
    const CimStore store = test::MakeTestStore();
    const std::string xml =
        InstanceToCimXml(store.GetInstance(test::kMemoryPath), store.Location());
    const std::string start =
        R"(<INSTANCE CLASSNAME="Msvm_MemorySettingData">)"
        R"(<PROPERTY NAME="__PATH" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>\\HOST1\root\virtualization\v2:Msvm_MemorySettingData.InstanceID="Microsoft:6A1C\\4764"</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__NAMESPACE" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>root\virtualization\v2</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__SERVER" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>HOST1</VALUE></PROPERTY>)"
        R"(<PROPERTY.ARRAY NAME="__DERIVATION" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE.ARRAY><VALUE>CIM_SettingData</VALUE><VALUE>CIM_ManagedElement</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>)"
        R"(<PROPERTY NAME="__PROPERTY_COUNT" CLASSORIGIN="___SYSTEM" TYPE="sint32"><VALUE>10</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__RELPATH" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>Msvm_MemorySettingData.InstanceID="Microsoft:6A1C\\4764"</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__DYNASTY" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>CIM_ManagedElement</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__SUPERCLASS" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>CIM_SettingData</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__CLASS" CLASSORIGIN="___SYSTEM" TYPE="string"><VALUE>Msvm_MemorySettingData</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="__GENUS" CLASSORIGIN="___SYSTEM" TYPE="sint32"><VALUE>2</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="Caption" CLASSORIGIN="CIM_ManagedElement" PROPAGATED="true" TYPE="string"></PROPERTY>)"
        R"(<PROPERTY NAME="Description" CLASSORIGIN="CIM_ManagedElement" PROPAGATED="true" TYPE="string"></PROPERTY>)"
        R"(<PROPERTY NAME="DynamicMemoryEnabled" CLASSORIGIN="Msvm_MemorySettingData" TYPE="boolean"><VALUE>FALSE</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="ElementName" CLASSORIGIN="CIM_ManagedElement" PROPAGATED="true" TYPE="string"><VALUE>Memory</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="InstanceID" CLASSORIGIN="CIM_SettingData" PROPAGATED="true" TYPE="string"><VALUE>Microsoft:6A1C\4764</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="Limit" CLASSORIGIN="Msvm_MemorySettingData" TYPE="uint64"><VALUE>512</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="Notes" CLASSORIGIN="CIM_SettingData" PROPAGATED="true" TYPE="string"></PROPERTY>)"
        R"(<PROPERTY NAME="Priority" CLASSORIGIN="Msvm_MemorySettingData" TYPE="uint8"></PROPERTY>)"
        R"(<PROPERTY NAME="Reservation" CLASSORIGIN="Msvm_MemorySettingData" TYPE="real64"><VALUE>2.5</VALUE></PROPERTY>)"
        R"(<PROPERTY NAME="Weight" CLASSORIGIN="Msvm_MemorySettingData" TYPE="sint32"><VALUE>-5</VALUE></PROPERTY>)"
        R"(</INSTANCE>)";
    EXPECT_EQ(xml, start);
}

TEST(CimXmlWrite, EscapesMarkupAndWritesArraysAndReferences) {
    const CimStore store = test::MakeTestStore();
    CimInstance system = store.NewInstance("Msvm_ComputerSystem");
    system.Set("ElementName", "<a & \"b\">");
    system.Set("OperationalStatus",
               wmi::Variant::Array(wmi::CimType::UInt16,
                                   {wmi::Variant::UInt16(2), wmi::Variant::UInt16(3)}));
    const std::string xml = InstanceToCimXml(system, {});
    EXPECT_NE(xml.find(R"(<VALUE>&lt;a &amp; "b"&gt;</VALUE>)"), std::string::npos) << xml;
    EXPECT_NE(
        xml.find(
            R"(<PROPERTY.ARRAY NAME="OperationalStatus" CLASSORIGIN="CIM_ComputerSystem" PROPAGATED="true" TYPE="uint16"><VALUE.ARRAY><VALUE>2</VALUE><VALUE>3</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>)"),
        std::string::npos)
        << xml;
    EXPECT_NE(
        xml.find(R"(<PROPERTY NAME="__PATH" CLASSORIGIN="___SYSTEM" TYPE="string"></PROPERTY>)"),
        std::string::npos);

    const std::string association =
        InstanceToCimXml(store.Enumerate("Msvm_SystemDevice").front(), store.Location());
    EXPECT_NE(
        association.find(
            R"(<PROPERTY NAME="PartComponent" CLASSORIGIN="Msvm_SystemDevice" TYPE="string"><VALUE>CIM_LogicalDevice.DeviceID="Microsoft:6A1C\\Disk0"</VALUE></PROPERTY>)"),
        std::string::npos)
        << association;
}

TEST(CimXmlRead, GivesBackEveryValueWritten) {
    const CimStore store = test::MakeTestStore();
    CimInstance system = store.GetInstance(test::kAlphaPath);
    system.Set("Caption", "line one\nline\ttwo\r & <three> 'quoted' \"twice\" \x01");
    system.Set("Description", "");
    system.Set("TimeOfLastStateChange", wmi::Variant::DateTime("20210730025715.006743-000"));
    system.Set("OperationalStatus", wmi::Variant::Array(wmi::CimType::UInt16, {}));
    const CimInstance read = InstanceFromCimXml(store, InstanceToCimXml(system, store.Location()));
    EXPECT_EQ(read.ClassName(), "Msvm_ComputerSystem");
    EXPECT_EQ(read.Values(), system.Values());

    const CimInstance association = store.Enumerate("Msvm_SettingsDefineState").front();
    EXPECT_EQ(InstanceFromCimXml(store, InstanceToCimXml(association, {})).Values(),
              association.Values());
}

TEST(CimXmlRead, TakesTheMinimalFormWithDefaultsForTheRest) {
    const CimStore store = test::MakeTestStore();
    const CimInstance read = InstanceFromCimXml(
        store, "<?xml version=\"1.0\"?>\n<INSTANCE CLASSNAME=\"msvm_computersystem\">\n"
               "  <QUALIFIER NAME=\"dynamic\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></QUALIFIER>\n"
               "  <PROPERTY NAME=\"elementname\" TYPE=\"string\"><VALUE><![CDATA[a "
               "<b>]]></VALUE></PROPERTY>\n"
               "  <PROPERTY.ARRAY NAME=\"OperationalStatus\" "
               "TYPE=\"uint16\"><VALUE.ARRAY><VALUE>2</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>\n"
               "  <PROPERTY NAME=\"__CLASS\" TYPE=\"string\"><VALUE>ignored</VALUE></PROPERTY>\n"
               "</INSTANCE>");
    EXPECT_EQ(read.Get("ElementName"), wmi::Variant("a <b>"));
    EXPECT_EQ(read.Get("OperationalStatus"),
              wmi::Variant::Array(wmi::CimType::UInt16, {wmi::Variant::UInt16(2)}));
    EXPECT_EQ(read.Get("EnabledState"), wmi::Variant::UInt16(5));
    EXPECT_TRUE(read.Get("Name").IsNull());
}

struct RefusalCase {
    std::string name;
    std::string text;
    std::uint32_t code;
    std::string detail;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.text;
}

class CimXmlRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(CimXmlRefusalTest, FailsWithACodeAndAClearMessage) {
    const CimStore store = test::MakeTestStore();
    try {
        InstanceFromCimXml(store, GetParam().text);
        FAIL() << "accepted";
    } catch (const wmi::Error& error) {
        EXPECT_EQ(error.Code(), GetParam().code);
        const std::string message = error.what();
        EXPECT_EQ(message.rfind(wmi::ErrorText(GetParam().code), 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().detail), std::string::npos) << message;
    }
}

std::string Memory(const std::string& properties) {
    return R"(<INSTANCE CLASSNAME="Msvm_MemorySettingData">)" + properties + "</INSTANCE>";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CimXmlRefusalTest,
    testing::Values(
        RefusalCase{"NotXml", "Msvm_MemorySettingData", wmi::kInvalidParameter,
                    "not well-formed XML"},
        RefusalCase{"Malformed", Memory("<PROPERTY NAME=\"Limit\" TYPE=\"uint64\">"),
                    wmi::kInvalidParameter, "not well-formed XML"},
        RefusalCase{"OtherRoot", R"(<CLASS NAME="Msvm_MemorySettingData"/>)",
                    wmi::kInvalidParameter, "INSTANCE"},
        RefusalCase{"TwoInstances", Memory("") + Memory(""), wmi::kInvalidParameter,
                    "not one INSTANCE"},
        RefusalCase{"UnknownClass", R"(<INSTANCE CLASSNAME="Msvm_NoSuch"></INSTANCE>)",
                    wmi::kInvalidParameter, "\"Msvm_NoSuch\""},
        RefusalCase{"NoClassName", "<INSTANCE></INSTANCE>", wmi::kInvalidParameter,
                    "unknown class"},
        RefusalCase{"UnknownProperty",
                    Memory(R"(<PROPERTY NAME="Size" TYPE="uint64"><VALUE>1</VALUE></PROPERTY>)"),
                    wmi::kInvalidParameter, "no property \"Size\""},
        RefusalCase{
            "RepeatedProperty",
            Memory(
                R"(<PROPERTY NAME="Limit" TYPE="uint64"></PROPERTY><PROPERTY NAME="limit" TYPE="uint64"></PROPERTY>)"),
            wmi::kInvalidParameter, "twice"},
        RefusalCase{"WrongType",
                    Memory(R"(<PROPERTY NAME="Limit" TYPE="string"><VALUE>1</VALUE></PROPERTY>)"),
                    wmi::kTypeMismatch, "\"Limit\" is of type uint64"},
        RefusalCase{"UnknownType",
                    Memory(R"(<PROPERTY NAME="Limit" TYPE="UInt64"><VALUE>1</VALUE></PROPERTY>)"),
                    wmi::kTypeMismatch, "\"Limit\""},
        RefusalCase{
            "ArrayForScalar",
            Memory(
                R"(<PROPERTY.ARRAY NAME="Limit" TYPE="uint64"><VALUE.ARRAY></VALUE.ARRAY></PROPERTY.ARRAY>)"),
            wmi::kTypeMismatch, "is not an array"},
        RefusalCase{
            "ScalarForArray",
            R"(<INSTANCE CLASSNAME="CIM_ComputerSystem"><PROPERTY NAME="OperationalStatus" TYPE="uint16"><VALUE>2</VALUE></PROPERTY></INSTANCE>)",
            wmi::kTypeMismatch, "is an array"},
        RefusalCase{
            "NotANumber",
            Memory(R"(<PROPERTY NAME="Limit" TYPE="uint64"><VALUE>lots</VALUE></PROPERTY>)"),
            wmi::kTypeMismatch, "\"lots\" is not a uint64"},
        RefusalCase{
            "OutOfRange",
            Memory(R"(<PROPERTY NAME="Priority" TYPE="uint8"><VALUE>256</VALUE></PROPERTY>)"),
            wmi::kTypeMismatch, "\"Priority\""},
        RefusalCase{
            "NotABoolean",
            Memory(
                R"(<PROPERTY NAME="DynamicMemoryEnabled" TYPE="boolean"><VALUE>yes</VALUE></PROPERTY>)"),
            wmi::kTypeMismatch, "boolean"},
        RefusalCase{
            "BadReference",
            R"(<INSTANCE CLASSNAME="Msvm_SystemDevice"><PROPERTY NAME="PartComponent" TYPE="reference"><VALUE>not a path</VALUE></PROPERTY></INSTANCE>)",
            wmi::kTypeMismatch, "\"PartComponent\""},
        RefusalCase{
            "TwoValues",
            Memory(
                R"(<PROPERTY NAME="Limit" TYPE="uint64"><VALUE>1</VALUE><VALUE>2</VALUE></PROPERTY>)"),
            wmi::kInvalidParameter, "unexpected element VALUE"},
        RefusalCase{"UnexpectedElement", Memory("<METHOD NAME=\"X\"/>"), wmi::kInvalidParameter,
                    "unexpected element METHOD"},
        RefusalCase{
            "ElementInValue",
            Memory(
                R"(<PROPERTY NAME="ElementName" TYPE="string"><VALUE><b>x</b></VALUE></PROPERTY>)"),
            wmi::kInvalidParameter, "in the value of \"ElementName\""},
        RefusalCase{"LooseText", Memory("text"), wmi::kInvalidParameter, "unexpected text"},
        RefusalCase{"UnknownAttribute",
                    Memory(R"(<PROPERTY NAME="Limit" TYPE="uint64" MODIFIED="true"></PROPERTY>)"),
                    wmi::kInvalidParameter, "\"MODIFIED\""}),
    [](const auto& row) { return row.param.name; });

} // namespace
} // namespace sim
