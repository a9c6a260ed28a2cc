// The Windows backend "com": the real WMI through its COM interfaces. Windows only.
#include "platform/wmi/com/ComBackend.h"

#include "platform/wmi/Backend.h"
#include "platform/wmi/com/ComLocator.h"

#include <memory>

namespace wmi::com {

void RegisterBackend() {
    wmi::RegisterBackend("com", [] { return std::make_unique<ComLocator>(); });
}

} // namespace wmi::com
