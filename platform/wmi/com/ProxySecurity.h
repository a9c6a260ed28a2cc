// The security a connection sets on its proxies: levels and, for a remote host, credentials.
// Windows only.
#pragma once

#include "platform/wmi/Locator.h"

#include <string>
#include <string_view>
#include <windows.h>

namespace wmi::com {

/// The blanket (CoSetProxyBlanket) of one connection: the locator's authentication and
/// impersonation levels and, when a user is given, that user's credentials, so that calls on
/// the proxy run as that user and not as the caller. Kept alive as long as any proxy that
/// uses it; the password is wiped from memory when it goes.
class ProxySecurity {
public:
    /// `user` may be "DOMAIN\user", "user@domain" or "user"; empty for the caller's own account.
    ProxySecurity(const Security& levels, std::string_view user, std::string_view password);
    ~ProxySecurity();
    ProxySecurity(const ProxySecurity&) = delete;
    ProxySecurity& operator=(const ProxySecurity&) = delete;

    /// Sets the blanket on `proxy`. An object that is no proxy (a provider in this process)
    /// has no blanket and is left alone. Throws wmi::Error when the blanket is refused.
    void Apply(IUnknown* proxy) const;

private:
    DWORD authentication_;
    DWORD impersonation_;
    std::wstring user_;
    std::wstring domain_;
    std::wstring password_;
    mutable COAUTHIDENTITY identity_{};
    bool hasIdentity_ = false;
};

} // namespace wmi::com
