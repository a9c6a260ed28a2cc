// Installs the management service's methods that report on VMs.
#include "sim/providers/VmMonitoringProviders.h"

#include "sim/OsVersion.h"
#include "sim/providers/VmMonitoring.h"

namespace sim {

void InstallVmMonitoringProviders(ProviderRegistry& registry) {
    for (const auto nameSpace : {kVirtualizationV1Namespace, kVirtualizationV2Namespace}) {
        const std::string name(nameSpace);
        registry.AddMethod(name, "Msvm_VirtualSystemManagementService", "GetSummaryInformation",
                           GetSummaryInformation);
        registry.AddMethod(name, "Msvm_VirtualSystemManagementService",
                           "GetVirtualSystemThumbnailImage", GetVirtualSystemThumbnailImage);
        registry.AddMethod(name, "Msvm_VirtualSystemManagementService", "ModifyServiceSettings",
                           ModifyServiceSettings);
    }
}

} // namespace sim
