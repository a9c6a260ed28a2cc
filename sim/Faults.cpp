// The faults a world's hosts show on demand (a test knob: never reachable through wmi::).
#include "sim/Faults.h"

#include "sim/NoCase.h"

#include <algorithm>

namespace sim {

void Faults::Add(FaultSetup fault) {
    faults_.push_back(std::move(fault));
}

void Faults::Remove(std::string_view host, std::optional<FaultKind> kind) {
    std::erase_if(faults_, [&](const FaultSetup& fault) {
        return (host.empty() || EqualsNoCase(fault.Host, host)) && (!kind || fault.Kind == *kind);
    });
}

bool Faults::Matches(const FaultSetup& fault, std::string_view host, std::string_view nameSpace,
                     const std::vector<std::string>& classes, std::string_view method) const {
    if (!EqualsNoCase(fault.Host, host)) {
        return false;
    }
    if (!fault.Namespace.empty() && !EqualsNoCase(fault.Namespace, nameSpace)) {
        return false;
    }
    if (!fault.Class.empty() &&
        std::none_of(classes.begin(), classes.end(),
                     [&](const std::string& name) { return EqualsNoCase(fault.Class, name); })) {
        return false;
    }
    return fault.Method.empty() || EqualsNoCase(fault.Method, method);
}

const FaultSetup* Faults::Find(std::string_view host, FaultKind kind, std::string_view nameSpace,
                               const std::vector<std::string>& classes,
                               std::string_view method) const {
    for (const auto& fault : faults_) {
        if (fault.Kind == kind && Matches(fault, host, nameSpace, classes, method)) {
            return &fault;
        }
    }
    return nullptr;
}

std::chrono::milliseconds Faults::Latency(std::string_view host, std::string_view nameSpace,
                                          const std::vector<std::string>& classes,
                                          std::string_view method) const {
    std::chrono::milliseconds total{0};
    for (const auto& fault : faults_) {
        if (fault.Kind == FaultKind::Latency && Matches(fault, host, nameSpace, classes, method)) {
            total += fault.Latency;
        }
    }
    return total;
}

} // namespace sim
