// The factory that picks the WMI backend (real WMI, the simulated world) for the process.
#pragma once

#include "platform/wmi/Locator.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wmi {

using LocatorFactory = std::function<std::unique_ptr<Locator>()>;

/// Makes a backend known by name ("com", "sim"). A second registration of a name replaces
/// the first. Thread-safe. Throws std::invalid_argument for an empty name or factory.
void RegisterBackend(std::string name, LocatorFactory factory);

/// The names of the registered backends, in registration order.
std::vector<std::string> RegisteredBackends();

/// Makes the named backend the one CreateLocator uses. Throws std::invalid_argument for a
/// name that is not registered. Programs call it once at start-up; tests as they need.
void SelectBackend(std::string_view name);

/// The selected backend's name, or empty when none is selected.
std::string SelectedBackend();

/// A new locator of the selected backend, for the calling thread.
/// Throws std::logic_error when no backend is selected or its factory gives no locator.
std::unique_ptr<Locator> CreateLocator();

/// Forgets every registration and the selection (for tests).
void ResetBackends();

} // namespace wmi
