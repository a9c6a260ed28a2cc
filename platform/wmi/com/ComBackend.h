// The Windows backend "com": the real WMI through its COM interfaces. Windows only.
#pragma once

namespace wmi::com {

/// Registers the backend with the factory under the name "com" (wmi::RegisterBackend).
/// Its locators initialise COM for the threads that make them. Thread-safe.
void RegisterBackend();

} // namespace wmi::com
