// One connection of the sim backend to a namespace of a host, and the scope of each call on it.
#pragma once

#include "sim/CallLog.h"
#include "sim/CimStore.h"
#include "sim/World.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace sim {

/// What a connection reaches: shared by the services object and every object it returns.
struct SimConnection {
    std::shared_ptr<World> TheWorld;
    Host* TheHost = nullptr;
    std::string Namespace;

    CimStore& Store() const { return *TheHost->Store(Namespace); }
    StoreLocation Location() const { return {TheHost->Name(), Namespace}; }
    /// Adds a record of this host and namespace to the world's call log.
    void Log(CallKind kind, std::string text, std::string target = {},
             std::vector<std::pair<std::string, std::string>> inParameters = {}) const;
};

/// The world's lock for one call. Before taking it for good, it sleeps the latency faults
/// that match the class and method (through the clock); then it fails with "The RPC server
/// is unavailable. " when the host is down or its WMI unreachable, and settles the host.
class CallScope {
public:
    CallScope(const SimConnection& connection, std::string_view className = {},
              std::string_view method = {});

    /// The class with its superclasses, nearest first; just the name for an unknown class.
    const std::vector<std::string>& Lineage() const { return lineage_; }
    /// The fault of `kind` that matches this call, or null.
    const FaultSetup* Fault(FaultKind kind) const;
    /// Fails with the error of the fault of `kind` that matches this call, if there is one.
    void ThrowFault(FaultKind kind) const;

private:
    const SimConnection& connection_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<std::string> lineage_;
    std::string method_;
};

/// Fails with "The RPC server is unavailable. " when the host does not answer WMI. Call under
/// the world's lock.
void CheckHostAnswers(World& world, const Host& host);

} // namespace sim
