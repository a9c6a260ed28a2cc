// The management service's methods that report on VMs, as provider code.
#pragma once

#include "sim/Providers.h"

#include <cstdint>

namespace sim {

/// GetSummaryInformation: one Msvm_SummaryInformation per SettingData element (every VM when
/// null) holding Name and only the requested codes; the others stay null.
std::uint32_t GetSummaryInformation(MethodCall& call);
/// GetVirtualSystemThumbnailImage: the 5-6-5 picture of the target VM at the requested size,
/// or null ImageData when it shows none.
std::uint32_t GetVirtualSystemThumbnailImage(MethodCall& call);
/// ModifyServiceSettings: writes the given default folders into the service's settings.
std::uint32_t ModifyServiceSettings(MethodCall& call);

} // namespace sim
