// The WMI error code a call fails with, for tests of what a call refuses.
#pragma once

#include "platform/wmi/Error.h"

#include <cstdint>
#include <functional>

namespace testsupport {

/// The code of the wmi::Error `call` throws; 0 when it returns.
inline std::uint32_t ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const wmi::Error& error) {
        return error.Code();
    }
    return 0;
}

} // namespace testsupport
