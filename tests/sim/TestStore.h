// A small CIM store that the engine tests share: computer systems, settings, a device,
// associations.
#pragma once

#include "sim/CimStore.h"

#include <string>
#include <vector>

namespace sim::test {

/// The paths of the fixture's main objects.
inline constexpr const char* kAlphaPath =
    R"(Msvm_ComputerSystem.CreationClassName="Msvm_ComputerSystem",Name="6A1C")";
inline constexpr const char* kMemoryPath =
    R"(Msvm_MemorySettingData.InstanceID="Microsoft:6A1C\\4764")";

/// A store of server "HOST1", namespace root\virtualization\v2, holding in creation order:
/// Msvm_ComputerSystem HOST1 (EnabledState 2, Caption set), CIM_ComputerSystem Base (defaults),
/// Msvm_ComputerSystem Alpha (2, clustered, on for 1000 ms), beta (3, not clustered),
/// Gamma_1 (32768, Description "42"); CIM_SettingData "Alpha settings" (notes with quotes and a
/// backslash), "Quoted" (notes "it's"); Msvm_MemorySettingData Memory (Limit 512, Weight -5,
/// Reservation 2.5) and "Default Memory" (InstanceID ending \Default); CIM_LogicalDevice Disk;
/// associations Alpha-"Alpha settings" and Alpha-Memory (Msvm_SettingsDefineState), Alpha-Disk
/// (Msvm_SystemDevice), Alpha-Memory again (Msvm_ElementSettingData).
CimStore MakeTestStore();

/// The ElementName of each instance, or its class name when it has none (associations).
std::vector<std::string> Labels(const std::vector<CimInstance>& instances);

} // namespace sim::test
