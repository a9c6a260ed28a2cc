// A fixture world of the simulated backend, installed for the lifetime of a test.
#pragma once

#include "platform/wmi/Services.h"

#include <memory>
#include <string>
#include <string_view>

namespace sim {
class World;
}

namespace testsupport {

/// Loads worlds/<fileName>, registers and selects the sim backend and makes the world the
/// current one; puts no world back on destruction. Throws sim::WorldFileError.
class FixtureWorld {
public:
    explicit FixtureWorld(std::string_view fileName);
    ~FixtureWorld();
    FixtureWorld(const FixtureWorld&) = delete;
    FixtureWorld& operator=(const FixtureWorld&) = delete;

    sim::World& World() const { return *world_; }

    /// Connects to a namespace of a host with a new locator of the selected backend.
    wmi::ServicesPtr Connect(std::string_view server, std::string_view nameSpace = "root\\CIMV2",
                             std::string_view user = {}, std::string_view password = {}) const;

private:
    std::shared_ptr<sim::World> world_;
};

} // namespace testsupport
