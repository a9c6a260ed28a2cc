// The factory that picks the WMI backend (real WMI, the simulated world) for the process.
#include "platform/wmi/Backend.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace wmi {

namespace {

struct NamedFactory {
    std::string name;
    LocatorFactory factory;
};

struct Registry {
    std::mutex mutex;
    std::vector<NamedFactory> backends;
    std::string selected;

    NamedFactory* Find(std::string_view name) {
        const auto found =
            std::find_if(backends.begin(), backends.end(),
                         [&](const NamedFactory& entry) { return entry.name == name; });
        return found == backends.end() ? nullptr : &*found;
    }
};

// Backends register from static initialisers of other files, so the registry is made on
// first use.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

} // namespace

void RegisterBackend(std::string name, LocatorFactory factory) {
    if (name.empty())
        throw std::invalid_argument("A WMI backend needs a name");
    if (!factory)
        throw std::invalid_argument("The WMI backend \"" + name + "\" has no factory");
    auto& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (auto* entry = registry.Find(name))
        entry->factory = std::move(factory);
    else
        registry.backends.push_back({std::move(name), std::move(factory)});
}

std::vector<std::string> RegisteredBackends() {
    auto& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    std::vector<std::string> names;
    for (const auto& entry : registry.backends)
        names.push_back(entry.name);
    return names;
}

void SelectBackend(std::string_view name) {
    auto& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (!registry.Find(name))
        throw std::invalid_argument("No WMI backend is named \"" + std::string(name) + "\"");
    registry.selected = name;
}

std::string SelectedBackend() {
    auto& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    return registry.selected;
}

std::unique_ptr<Locator> CreateLocator() {
    LocatorFactory factory;
    {
        auto& registry = TheRegistry();
        const std::lock_guard lock(registry.mutex);
        if (registry.selected.empty())
            throw std::logic_error("No WMI backend is selected");
        factory = registry.Find(registry.selected)->factory;
    }
    // Called without the lock: a backend may take its time, or look at the registry itself.
    auto locator = factory();
    if (!locator)
        throw std::logic_error("The WMI backend gave no locator");
    return locator;
}

void ResetBackends() {
    auto& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    registry.backends.clear();
    registry.selected.clear();
}

} // namespace wmi
