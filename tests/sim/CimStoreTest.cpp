// The CIM store: class definitions, instances by path, creation order, system properties.
#include "sim/CimStore.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/ValueToText.h"
#include "sim/schema/Schema.h"
#include "tests/sim/TestStore.h"
#include "tests/support/ErrorOf.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using testsupport::ErrorOf;

CimProperty Property(std::string name, wmi::CimType type,
                     wmi::Variant defaultValue = wmi::Variant::Null()) {
    CimProperty property;
    property.Name = std::move(name);
    property.Type = type;
    property.Default = std::move(defaultValue);
    return property;
}

TEST(CimStoreClasses, InheritedPropertiesComeFirstWithTheirOrigin) {
    const CimStore store = test::MakeTestStore();
    const CimClassPtr memory = store.GetClass("msvm_memorysettingdata");
    EXPECT_EQ(memory->Name, "Msvm_MemorySettingData");
    EXPECT_EQ(memory->Derivation,
              (std::vector<std::string>{"CIM_SettingData", "CIM_ManagedElement"}));
    EXPECT_EQ(memory->Dynasty(), "CIM_ManagedElement");
    ASSERT_GE(memory->Properties.size(), 5u);
    EXPECT_EQ(memory->Properties[0].Name, "Caption");
    EXPECT_EQ(memory->Properties[0].Origin, "CIM_ManagedElement");
    EXPECT_TRUE(memory->Properties[0].Propagated);
    const CimProperty* limit = memory->FindProperty("LIMIT");
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(limit->Origin, "Msvm_MemorySettingData");
    EXPECT_FALSE(limit->Propagated);
    EXPECT_EQ(memory->KeyNames(), std::vector<std::string>{"InstanceID"});
    EXPECT_TRUE(store.IsA("Msvm_MemorySettingData", "cim_managedelement"));
    EXPECT_FALSE(store.IsA("CIM_SettingData", "Msvm_MemorySettingData"));
    EXPECT_TRUE(store.GetClass("Msvm_SystemDevice")->IsAssociation());
    EXPECT_FALSE(memory->IsAssociation());
}

TEST(CimStoreClasses, MethodsAreInheritedWithParameterClasses) {
    const CimStore store = test::MakeTestStore();
    const CimMethod* method =
        store.GetClass("Msvm_ComputerSystem")->FindMethod("requeststatechange");
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->Origin, "CIM_ComputerSystem");
    ASSERT_NE(method->InClass, nullptr);
    EXPECT_EQ(method->InClass->Name, "__PARAMETERS");
    EXPECT_NE(method->InClass->FindProperty("RequestedState"), nullptr);
    ASSERT_EQ(method->OutClass->Properties.size(), 2u);
    EXPECT_EQ(method->OutClass->Properties[0].Name, "ReturnValue");
    EXPECT_EQ(method->OutClass->Properties[0].Type, wmi::CimType::UInt32);
    EXPECT_EQ(method->OutClass->Properties[1].Name, "Job");
}

TEST(CimStoreClasses, RedeclaredPropertyTakesItsNewDefault) {
    CimStore store = test::MakeTestStore();
    store.DefineClass(
        Class("Sample_System", "CIM_ComputerSystem",
              {Property("enabledstate", wmi::CimType::UInt16, wmi::Variant::UInt16(2))}));
    const CimClassPtr sample = store.GetClass("Sample_System");
    const CimProperty* enabled = sample->FindProperty("EnabledState");
    EXPECT_EQ(enabled->Origin, "CIM_ComputerSystem");
    EXPECT_FALSE(enabled->Propagated);
    EXPECT_EQ(store.NewInstance("Sample_System").Get("EnabledState"), wmi::Variant::UInt16(2));
    EXPECT_EQ(sample->Properties.size(), store.GetClass("CIM_ComputerSystem")->Properties.size());
}

TEST(CimStoreClasses, RefusesBadDefinitions) {
    CimStore store = test::MakeTestStore();
    using wmi::CimType;
    EXPECT_EQ(ErrorOf([&] { store.DefineClass(Class("cim_settingdata", "", {})); }),
              wmi::kAlreadyExists);
    EXPECT_EQ(ErrorOf([&] { store.DefineClass(Class("Sample", "CIM_NoSuch", {})); }),
              wmi::kInvalidClass);
    EXPECT_EQ(ErrorOf([&] {
                  store.DefineClass(Class("Sample", "CIM_ComputerSystem",
                                          {Property("EnabledState", CimType::String)}));
              }),
              wmi::kTypeMismatch);
    EXPECT_EQ(ErrorOf([&] {
                  store.DefineClass(Class("Sample", "", {Property("Size", CimType::UInt8, 300)}));
              }),
              wmi::kTypeMismatch);
    EXPECT_EQ(ErrorOf([&] {
                  store.DefineClass(
                      Class("Sample", "",
                            {Property("A", CimType::String), Property("a", CimType::String)}));
              }),
              wmi::kInvalidParameter);
    EXPECT_EQ(ErrorOf([&] { store.DefineClass(Class("Bad Name", "", {})); }),
              wmi::kInvalidParameter);
    EXPECT_EQ(store.FindClass("Sample"), nullptr);
}

TEST(CimStoreInstances, GetsByEveryFormOfItsPath) {
    const CimStore store = test::MakeTestStore();
    for (
        const std::string& path :
        {std::string(test::kAlphaPath),
         std::string(
             R"(\\OTHER\root\cimv2:Msvm_ComputerSystem.Name="6a1c",CreationClassName="msvm_computersystem")"),
         std::string(R"(CIM_ComputerSystem.CreationClassName='Msvm_ComputerSystem',Name='6A1C')"),
         std::string(
             R"(msvm_computersystem.creationclassname="Msvm_ComputerSystem",name="6A1C")")}) {
        SCOPED_TRACE(path);
        const CimInstance alpha = store.GetInstance(path);
        EXPECT_EQ(alpha.ClassName(), "Msvm_ComputerSystem");
        EXPECT_EQ(wmi::ValueToText(alpha.Get("ElementName")), "Alpha");
    }
    EXPECT_EQ(store.GetInstance(R"(CIM_LogicalDevice="Microsoft:6A1C\\Disk0")").RelPath(),
              R"(CIM_LogicalDevice.DeviceID="Microsoft:6A1C\\Disk0")");
}

TEST(CimStoreInstances, RefusesPathsAsWmiDoes) {
    const CimStore store = test::MakeTestStore();
    const auto get = [&](std::string path) { return ErrorOf([&] { store.GetInstance(path); }); };
    EXPECT_EQ(get(R"(Msvm_ComputerSystem.CreationClassName="Msvm_ComputerSystem",Name="NOPE")"),
              wmi::kNotFound);
    EXPECT_EQ(get(R"(Msvm_NoSuch.Name="x")"), wmi::kInvalidClass);
    EXPECT_EQ(get(R"(Msvm_ComputerSystem.Name="6A1C")"), wmi::kInvalidObjectPath);
    EXPECT_EQ(
        get(R"(Msvm_ComputerSystem.Name="6A1C",CreationClassName="Msvm_ComputerSystem",Other="x")"),
        wmi::kInvalidObjectPath);
    EXPECT_EQ(get(R"(Msvm_ComputerSystem="6A1C")"), wmi::kInvalidObjectPath);
    EXPECT_EQ(get("Msvm_ComputerSystem"), wmi::kInvalidObjectPath);
    EXPECT_EQ(get("CIM_LogicalDevice=@"), wmi::kInvalidObjectPath);
    EXPECT_EQ(get("Msvm_ComputerSystem.Name=\"x"), wmi::kInvalidObjectPath);
    EXPECT_FALSE(store.FindInstance(R"(CIM_LogicalDevice.DeviceID="none")"));
}

TEST(CimStoreInstances, KeysAreUniqueWithoutRegardToCase) {
    CimStore store = test::MakeTestStore();
    CimInstance copy = store.GetInstance(test::kAlphaPath);
    copy.Set("Name", "6a1c");
    EXPECT_EQ(ErrorOf([&] { store.CreateInstance(copy); }), wmi::kAlreadyExists);
    CimInstance keyless = store.NewInstance("CIM_LogicalDevice");
    EXPECT_EQ(ErrorOf([&] { store.CreateInstance(keyless); }), wmi::kInvalidParameter);
    EXPECT_EQ(ErrorOf([&] {
                  store.CreateInstance(
                      CimInstance(std::make_shared<const CimClass>(Class("Nowhere", "", {}))));
              }),
              wmi::kInvalidClass);
}

TEST(CimStoreInstances, IntegerKeysMatchQuotedOrBare) {
    CimStore store("H", "root\\cimv2");
    CimProperty handle = Property("Handle", wmi::CimType::UInt32);
    handle.IsKey = true;
    store.DefineClass(
        Class("Sample_Process", "", {handle, Property("Name", wmi::CimType::String)}));
    CimInstance process = store.NewInstance("Sample_Process");
    process.Set("Handle", 4);
    EXPECT_EQ(store.CreateInstance(process), "Sample_Process.Handle=4");
    EXPECT_NO_THROW(store.GetInstance("Sample_Process.Handle=4"));
    EXPECT_NO_THROW(store.GetInstance("Sample_Process.Handle=\"4\""));
    EXPECT_EQ(ErrorOf([&] { store.GetInstance("Sample_Process.Handle=\"four\""); }),
              wmi::kInvalidObjectPath);
}

TEST(CimStoreInstances, UpdateKeepsCreationOrderAndDeleteLeavesCopiesAlone) {
    CimStore store = test::MakeTestStore();
    CimInstance base = store.GetInstance(
        R"(CIM_ComputerSystem.CreationClassName="CIM_ComputerSystem",Name="BASE")");
    base.Set("ElementName", "Renamed");
    EXPECT_EQ(store.PutInstance(base),
              R"(CIM_ComputerSystem.CreationClassName="CIM_ComputerSystem",Name="BASE")");
    EXPECT_EQ(test::Labels(store.Enumerate("CIM_ComputerSystem")),
              (std::vector<std::string>{"HOST1", "Renamed", "Alpha", "beta", "Gamma_1"}));
    EXPECT_EQ(test::Labels(store.Enumerate("CIM_ComputerSystem", false)),
              std::vector<std::string>{"Renamed"});

    const CimInstance held = store.GetInstance(test::kAlphaPath);
    store.DeleteInstance(test::kAlphaPath);
    EXPECT_EQ(wmi::ValueToText(held.Get("ElementName")), "Alpha");
    EXPECT_EQ(ErrorOf([&] { store.DeleteInstance(test::kAlphaPath); }), wmi::kNotFound);
    EXPECT_EQ(ErrorOf([&] { store.UpdateInstance(held); }), wmi::kNotFound);
    store.PutInstance(held);
    EXPECT_EQ(test::Labels(store.Enumerate("Msvm_ComputerSystem")),
              (std::vector<std::string>{"HOST1", "beta", "Gamma_1", "Alpha"}));
}

TEST(CimStoreInstances, KeylessClassesAreSingletonsUnlessPathless) {
    CimStore store("H", "root\\cimv2");
    store.DefineClass(Class("Sample_Setting", "", {Property("Level", wmi::CimType::UInt32)}));
    CimClass embedded = Class("Sample_Summary", "", {Property("Name", wmi::CimType::String)});
    embedded.HasPaths = false;
    store.DefineClass(embedded);
    store.DefineClass(Class("Sample_SummaryEx", "Sample_Summary", {}));

    CimInstance setting = store.NewInstance("Sample_Setting");
    setting.Set("Level", 3);
    EXPECT_EQ(store.CreateInstance(setting), "Sample_Setting=@");
    EXPECT_EQ(store.GetInstance("Sample_Setting=@").Get("Level"), wmi::Variant::UInt32(3));
    EXPECT_EQ(ErrorOf([&] { store.CreateInstance(setting); }), wmi::kAlreadyExists);

    const CimInstance summary = store.NewInstance("Sample_SummaryEx");
    EXPECT_EQ(summary.RelPath(), "");
    EXPECT_EQ(ErrorOf([&] { store.CreateInstance(summary); }), wmi::kInvalidParameter);
    const CimClassPtr system = test::MakeTestStore().GetClass("CIM_ComputerSystem");
    const CimMethod* method = system->FindMethod("RequestStateChange");
    const auto parameters = InstanceSystemProperties(CimInstance(method->InClass), {});
    EXPECT_TRUE(FindSystemProperty(parameters, "__RELPATH")->Value.IsNull());
    EXPECT_EQ(wmi::ValueToText(FindSystemProperty(parameters, "__CLASS")->Value), "__PARAMETERS");
}

TEST(CimStoreInstances, ValuesAreTypeChecked) {
    CimInstance memory = test::MakeTestStore().NewInstance("Msvm_MemorySettingData");
    memory.Set("Limit", 2048);
    EXPECT_EQ(memory.Get("limit"), wmi::Variant::UInt64(2048));
    EXPECT_EQ(ErrorOf([&] { memory.Set("NoSuch", 1); }), wmi::kNotFound);
    EXPECT_EQ(ErrorOf([&] { memory.Get("NoSuch"); }), wmi::kNotFound);
    EXPECT_EQ(ErrorOf([&] { memory.Set("Priority", 256); }), wmi::kTypeMismatch);
    EXPECT_EQ(ErrorOf([&] { memory.Set("ElementName", 5); }), wmi::kTypeMismatch);
}

TEST(CimStoreInstances, SystemPropertiesOfAStoredInstance) {
    const CimStore store = test::MakeTestStore();
    const CimInstance memory = store.GetInstance(test::kMemoryPath);
    const auto properties = InstanceSystemProperties(memory, store.Location());
    const auto text = [&](const char* name) {
        return wmi::ValueToText(FindSystemProperty(properties, name)->Value);
    };
    EXPECT_EQ(properties.front().Name, "__PATH");
    EXPECT_EQ(properties.back().Name, "__GENUS");
    EXPECT_EQ(text("__PATH"),
              std::string("\\\\HOST1\\root\\virtualization\\v2:") + test::kMemoryPath);
    EXPECT_EQ(text("__RELPATH"), test::kMemoryPath);
    EXPECT_EQ(text("__class"), "Msvm_MemorySettingData");
    EXPECT_EQ(text("__SUPERCLASS"), "CIM_SettingData");
    EXPECT_EQ(text("__DYNASTY"), "CIM_ManagedElement");
    EXPECT_EQ(text("__DERIVATION"), "CIM_SettingData|CIM_ManagedElement");
    EXPECT_EQ(text("__SERVER"), "HOST1");
    EXPECT_EQ(text("__NAMESPACE"), "root\\virtualization\\v2");
    EXPECT_EQ(text("__GENUS"), "2");
    EXPECT_EQ(text("__PROPERTY_COUNT"), std::to_string(memory.Class().Properties.size()));

    const auto spawned = InstanceSystemProperties(store.NewInstance("Msvm_MemorySettingData"), {});
    EXPECT_TRUE(FindSystemProperty(spawned, "__PATH")->Value.IsNull());
    EXPECT_TRUE(FindSystemProperty(spawned, "__RELPATH")->Value.IsNull());
    EXPECT_TRUE(FindSystemProperty(spawned, "__SERVER")->Value.IsNull());

    const auto cls = ClassSystemProperties(*store.GetClass("CIM_ManagedElement"), store.Location());
    EXPECT_EQ(wmi::ValueToText(FindSystemProperty(cls, "__GENUS")->Value), "1");
    EXPECT_EQ(wmi::ValueToText(FindSystemProperty(cls, "__RELPATH")->Value), "CIM_ManagedElement");
    EXPECT_TRUE(FindSystemProperty(cls, "__SUPERCLASS")->Value.IsNull());
    EXPECT_EQ(ClassPath(*store.GetClass("CIM_ManagedElement"), store.Location()).Path,
              R"(\\HOST1\root\virtualization\v2:CIM_ManagedElement)");
}

TEST(CimStoreAssociations, WalksSkipReferencesToDeletedObjects) {
    CimStore store = test::MakeTestStore();
    store.DeleteInstance(test::kMemoryPath);
    EXPECT_EQ(test::Labels(store.Associators(test::kAlphaPath, {})),
              (std::vector<std::string>{"Alpha settings", "Disk"}));
    EXPECT_EQ(test::Labels(store.References(test::kAlphaPath,
                                            wmi::ReferenceFilter{"Msvm_ElementSettingData", ""})),
              std::vector<std::string>{"Msvm_ElementSettingData"});
}

} // namespace
} // namespace sim
