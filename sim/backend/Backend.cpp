// The `sim` WMI backend: registers the simulated world with the factory of platform/wmi.
#include "sim/Backend.h"

#include "platform/wmi/Backend.h"
#include "sim/backend/SimLocator.h"

namespace sim {

void RegisterBackend() {
    wmi::RegisterBackend("sim", [] { return std::make_unique<SimLocator>(); });
}

} // namespace sim
