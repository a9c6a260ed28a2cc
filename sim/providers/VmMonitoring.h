// What the virtualization providers report about running VMs: heartbeat components, global
// settings (2008 family), processor and memory settings, virtual processors, summary
// information, thumbnails and the management service's settings.
#pragma once

#include "platform/clock/Clock.h"
#include "sim/CimClass.h"
#include "sim/OsVersion.h"
#include "sim/WorldSetup.h"

#include <vector>

namespace sim {

class CimStore;
class Host;
class ProviderRegistry;

/// Defines the monitoring classes of a virtualization store (Msvm_HeartbeatComponent,
/// Msvm_Processor, Msvm_SummaryInformation; Msvm_VirtualSystemGlobalSettingData in
/// root\virtualization). Other namespaces get none. Call after the base schema.
void DefineVmMonitoringSchema(CimStore& store);

/// The methods of Msvm_VirtualSystemManagementService that these providers answer:
/// GetSummaryInformation, GetVirtualSystemThumbnailImage and ModifyServiceSettings.
std::vector<CimMethod> VmMonitoringServiceMethods();

/// Writes the monitoring instances of every VM of the host, in both virtualization namespaces.
void PopulateVmMonitoring(Host& host);
/// Writes the monitoring instances of one VM: its processor and memory settings, its global
/// settings (root\virtualization), and while it runs its heartbeat component and one
/// Msvm_Processor per virtual processor. Instances that exist already are left as they are.
void PopulateVmMonitoring(CimStore& store, Generation generation, const VmSetup& vm);

/// Installs GetSummaryInformation, GetVirtualSystemThumbnailImage and ModifyServiceSettings
/// in both virtualization namespaces.
void InstallVmMonitoringProviders(ProviderRegistry& registry);

} // namespace sim
