// Failed COM and WMI calls (HRESULT) as wmi::Error. Windows only.
#pragma once

#include "platform/wmi/Error.h"

#include <windows.h>

namespace wmi::com {

/// The wmi::Error for a failed call: its code, and the text the system's error-text service
/// (IWbemStatusCodeText) gives for it, or ErrorText's when the service has none of its own.
wmi::Error ErrorFromHresult(HRESULT result);

/// Throws ErrorFromHresult(result) when `result` is a failure.
void ThrowIfFailed(HRESULT result);

} // namespace wmi::com
