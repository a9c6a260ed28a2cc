// The `sim` WMI backend: registers the simulated world with the factory of platform/wmi.
#pragma once

namespace sim {

/// Registers the backend "sim" with wmi::RegisterBackend. Its locators connect to the
/// current world (see SetCurrentWorld). Programs and tests call it before selecting it.
void RegisterBackend();

} // namespace sim
