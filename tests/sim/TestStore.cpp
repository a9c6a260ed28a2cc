// A small CIM store that the engine tests share: computer systems, settings, a device,
// associations.
#include "tests/sim/TestStore.h"

#include "platform/wmi/ValueToText.h"
#include "sim/schema/Schema.h"

namespace sim::test {

namespace {

CimProperty Property(std::string name, wmi::CimType type, bool isKey = false, bool isArray = false,
                     wmi::Variant defaultValue = wmi::Variant::Null()) {
    CimProperty property;
    property.Name = std::move(name);
    property.Type = type;
    property.IsKey = isKey;
    property.IsArray = isArray;
    property.Default = std::move(defaultValue);
    return property;
}

void Define(CimStore& store, std::string name, std::string superclass,
            std::vector<CimProperty> properties, std::vector<CimMethod> methods = {}) {
    store.DefineClass(
        Class(std::move(name), std::move(superclass), std::move(properties), std::move(methods)));
}

void DefineClasses(CimStore& store) {
    using wmi::CimType;
    Define(store, "CIM_ManagedElement", "",
           {Property("Caption", CimType::String), Property("Description", CimType::String),
            Property("ElementName", CimType::String)});
    CimMethod requestStateChange;
    requestStateChange.Name = "RequestStateChange";
    requestStateChange.InParameters = {Property("RequestedState", CimType::UInt16),
                                       Property("TimeoutPeriod", CimType::DateTime)};
    requestStateChange.OutParameters = {Property("Job", CimType::Reference)};
    Define(store, "CIM_ComputerSystem", "CIM_ManagedElement",
           {Property("CreationClassName", CimType::String, true),
            Property("Name", CimType::String, true),
            Property("EnabledState", CimType::UInt16, false, false, wmi::Variant::UInt16(5)),
            Property("OperationalStatus", CimType::UInt16, false, true)},
           {requestStateChange});
    Define(store, "Msvm_ComputerSystem", "CIM_ComputerSystem",
           {Property("OnTimeInMilliseconds", CimType::UInt64),
            Property("TimeOfLastStateChange", CimType::DateTime),
            Property("IsClustered", CimType::Boolean)});
    Define(store, "CIM_SettingData", "CIM_ManagedElement",
           {Property("InstanceID", CimType::String, true), Property("Notes", CimType::String)});
    Define(store, "Msvm_MemorySettingData", "CIM_SettingData",
           {Property("Limit", CimType::UInt64), Property("Weight", CimType::SInt32),
            Property("Reservation", CimType::Real64), Property("Priority", CimType::UInt8),
            Property("DynamicMemoryEnabled", CimType::Boolean)});
    Define(store, "CIM_LogicalDevice", "CIM_ManagedElement",
           {Property("DeviceID", CimType::String, true)});
    for (const char* association : {"Msvm_SettingsDefineState", "Msvm_ElementSettingData"})
        Define(store, association, "",
               {Property("ManagedElement", CimType::Reference, true),
                Property("SettingData", CimType::Reference, true)});
    Define(store, "Msvm_SystemDevice", "",
           {Property("GroupComponent", CimType::Reference, true),
            Property("PartComponent", CimType::Reference, true)});
}

void AddSystem(CimStore& store, const std::string& className, const std::string& name,
               const std::string& elementName,
               std::vector<std::pair<std::string, wmi::Variant>> values) {
    CimInstance system = store.NewInstance(className);
    system.Set("CreationClassName", className);
    system.Set("Name", name);
    system.Set("ElementName", elementName);
    for (const auto& [property, value] : values)
        system.Set(property, value);
    store.CreateInstance(system);
}

void AddInstance(CimStore& store, const std::string& className,
                 std::vector<std::pair<std::string, wmi::Variant>> values) {
    CimInstance instance = store.NewInstance(className);
    for (const auto& [property, value] : values)
        instance.Set(property, value);
    store.CreateInstance(instance);
}

} // namespace

CimStore MakeTestStore() {
    CimStore store("HOST1", "root\\virtualization\\v2");
    DefineClasses(store);
    const std::string msvm = "Msvm_ComputerSystem";
    AddSystem(store, msvm, "HOST1", "HOST1",
              {{"EnabledState", 2}, {"Caption", "Hosting Computer System"}});
    AddSystem(store, "CIM_ComputerSystem", "BASE", "Base", {});
    AddSystem(store, msvm, "6A1C", "Alpha",
              {{"EnabledState", 2},
               {"IsClustered", true},
               {"OnTimeInMilliseconds", wmi::Variant::UInt64(1000)},
               {"OperationalStatus",
                wmi::Variant::Array(wmi::CimType::UInt16, {wmi::Variant::UInt16(2)})}});
    AddSystem(store, msvm, "7B2D", "beta",
              {{"EnabledState", 3},
               {"IsClustered", false},
               {"OnTimeInMilliseconds", wmi::Variant::UInt64(0)}});
    AddSystem(store, msvm, "8C3E", "Gamma_1", {{"EnabledState", 32768}, {"Description", "42"}});
    AddInstance(store, "CIM_SettingData",
                {{"InstanceID", "Microsoft:6A1C"},
                 {"ElementName", "Alpha settings"},
                 {"Notes", R"(say "hi" \ it)"}});
    AddInstance(store, "CIM_SettingData",
                {{"InstanceID", "Microsoft:Quoted"}, {"ElementName", "Quoted"}, {"Notes", "it's"}});
    AddInstance(store, "Msvm_MemorySettingData",
                {{"InstanceID", "Microsoft:6A1C\\4764"},
                 {"ElementName", "Memory"},
                 {"Limit", wmi::Variant::UInt64(512)},
                 {"Weight", -5},
                 {"Reservation", wmi::Variant::Real64(2.5)},
                 {"DynamicMemoryEnabled", false}});
    AddInstance(store, "Msvm_MemorySettingData",
                {{"InstanceID", "Microsoft:Definition\\118C\\Default"},
                 {"ElementName", "Default Memory"},
                 {"Limit", wmi::Variant::UInt64(1024)},
                 {"Weight", 100}});
    AddInstance(store, "CIM_LogicalDevice",
                {{"DeviceID", "Microsoft:6A1C\\Disk0"}, {"ElementName", "Disk"}});
    const std::string alpha = "\\\\HOST1\\root\\virtualization\\v2:" + std::string(kAlphaPath);
    const auto reference = [](std::string path) {
        return wmi::Variant::Reference(std::move(path));
    };
    AddInstance(store, "Msvm_SettingsDefineState",
                {{"ManagedElement", reference(alpha)},
                 {"SettingData", reference(R"(CIM_SettingData.InstanceID="Microsoft:6A1C")")}});
    AddInstance(
        store, "Msvm_SettingsDefineState",
        {{"ManagedElement", reference(kAlphaPath)}, {"SettingData", reference(kMemoryPath)}});
    AddInstance(
        store, "Msvm_SystemDevice",
        {{"GroupComponent", reference(kAlphaPath)},
         {"PartComponent", reference(R"(CIM_LogicalDevice.DeviceID="Microsoft:6A1C\\Disk0")")}});
    AddInstance(
        store, "Msvm_ElementSettingData",
        {{"ManagedElement", reference(kAlphaPath)}, {"SettingData", reference(kMemoryPath)}});
    return store;
}

std::vector<std::string> Labels(const std::vector<CimInstance>& instances) {
    std::vector<std::string> labels;
    for (const auto& instance : instances)
        labels.push_back(instance.Class().FindProperty("ElementName")
                             ? wmi::ValueToText(instance.Get("ElementName"))
                             : instance.ClassName());
    return labels;
}

} // namespace sim::test
