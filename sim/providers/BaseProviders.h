// The providers of the base world, each installed into a world's provider registry.
#pragma once

namespace sim {

class ProviderRegistry;

/// Win32_PingStatus: rows computed from the queried Address.
void InstallPingProvider(ProviderRegistry& registry);
/// Win32_Process.Create and Terminate.
void InstallProcessProvider(ProviderRegistry& registry);
/// StdRegProv over the host's registry.
void InstallRegistryProvider(ProviderRegistry& registry);
/// Msvm_ComputerSystem.RequestStateChange in both virtualization namespaces.
void InstallComputerSystemProvider(ProviderRegistry& registry);

} // namespace sim
