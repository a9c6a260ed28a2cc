// The sim backend's wmi::Locator: connects to a host of the current world.
#pragma once

#include "platform/wmi/Locator.h"

namespace sim {

class SimLocator : public wmi::Locator {
public:
    /// Resolves the server to a host of the current world and the namespace to its store.
    /// Throws wmi::Error as real WMI: "The RPC server is unavailable. " for an unknown host,
    /// one that is down or whose WMI does not answer; "Access denied " for refused
    /// credentials; "User credentials cannot be used for local connections " for a user
    /// given to the local computer; "Invalid namespace " for a namespace the host lacks.
    /// Throws std::logic_error when no world is installed.
    wmi::ServicesPtr ConnectServer(const wmi::ConnectArgs& args) override;
};

} // namespace sim
