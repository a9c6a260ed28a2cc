// One connection of the sim backend to a namespace of a host, and the scope of each call on it.
#include "sim/backend/SimConnection.h"

#include "platform/clock/Clock.h"
#include "platform/wmi/Error.h"

namespace sim {

void SimConnection::Log(CallKind kind, std::string text, std::string target,
                        std::vector<std::pair<std::string, std::string>> inParameters) const {
    TheWorld->Calls().Add({TheHost->Name(), Namespace, kind, std::move(text), std::move(target),
                           std::move(inParameters)});
}

void CheckHostAnswers(World& world, const Host& host) {
    if (!world.IsReachable(host) ||
        world.HostFaults().Find(host.Name(), FaultKind::WmiUnreachable) != nullptr) {
        throw wmi::Error(wmi::kRpcServerUnavailable);
    }
}

CallScope::CallScope(const SimConnection& connection, std::string_view className,
                     std::string_view method)
    : connection_(connection), lock_(connection.TheWorld->Mutex()), method_(method) {
    if (!className.empty()) {
        if (const auto cimClass = connection.Store().FindClass(className)) {
            lineage_ = cimClass->Lineage();
        } else {
            lineage_.emplace_back(className);
        }
    }
    // Host-wide latency faults apply to every call, class and method ones to those calls.
    const auto latency = connection.TheWorld->HostFaults().Latency(
        connection.TheHost->Name(), connection.Namespace, lineage_, method_);
    if (latency > std::chrono::milliseconds::zero()) {
        lock_.unlock();
        clocktime::SleepFor(latency);
        lock_.lock();
    }
    CheckHostAnswers(*connection.TheWorld, *connection.TheHost);
    connection.TheHost->Settle(clocktime::Now());
}

const FaultSetup* CallScope::Fault(FaultKind kind) const {
    return connection_.TheWorld->HostFaults().Find(connection_.TheHost->Name(), kind,
                                                   connection_.Namespace, lineage_, method_);
}

void CallScope::ThrowFault(FaultKind kind) const {
    if (const auto* fault = Fault(kind)) {
        throw wmi::Error(fault->Error);
    }
}

} // namespace sim
