// The faults a world's hosts show on demand (a test knob: never reachable through wmi::).
#pragma once

#include "sim/FaultSetup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// The faults of a world. Not thread-safe: the world's lock guards it.
class Faults {
public:
    void Add(FaultSetup fault);
    /// Removes the faults of a host (every host when empty) of one kind, or of every kind.
    void Remove(std::string_view host = {}, std::optional<FaultKind> kind = std::nullopt);

    /// The first fault of `kind` on `host` that matches the namespace, the class (given with
    /// its superclasses, the class first) and the method; empty arguments match only faults
    /// that leave that field empty.
    const FaultSetup* Find(std::string_view host, FaultKind kind, std::string_view nameSpace = {},
                           const std::vector<std::string>& classes = {},
                           std::string_view method = {}) const;

    /// The total latency of the matching latency faults.
    std::chrono::milliseconds Latency(std::string_view host, std::string_view nameSpace,
                                      const std::vector<std::string>& classes,
                                      std::string_view method) const;

private:
    bool Matches(const FaultSetup& fault, std::string_view host, std::string_view nameSpace,
                 const std::vector<std::string>& classes, std::string_view method) const;
    std::vector<FaultSetup> faults_;
};

} // namespace sim
