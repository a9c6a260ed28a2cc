// The methods of CIM_DataFile and CIM_Directory: Copy, CopyEx, Rename and Delete.
#pragma once

namespace sim {

class ProviderRegistry;

/// Copies, renames and deletes the host's files and folders (the store's CIM_LogicalFile
/// instances) as the real CIMV2 provider does.
void InstallFileProvider(ProviderRegistry& registry);

} // namespace sim
