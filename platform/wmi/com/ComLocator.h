// The Windows backend's locator (SWbemLocator) over IWbemLocator. Windows only.
#pragma once

#include "platform/wmi/Locator.h"

#include <wbemcli.h>
#include <wrl/client.h>

namespace wmi::com {

/// A locator of the real WMI. Initialises COM for the thread that makes it (see
/// EnsureComForThread); it and all it returns belong to that thread.
class ComLocator : public Locator {
public:
    /// Throws wmi::Error when COM or the WMI locator cannot be had.
    ComLocator();

    /// Connects with this locator's security: the proxy gets `Security_`'s authentication
    /// and impersonation levels and, when a user is given, that user's credentials.
    ServicesPtr ConnectServer(const ConnectArgs& args) override;

private:
    Microsoft::WRL::ComPtr<IWbemLocator> locator_;
};

} // namespace wmi::com
