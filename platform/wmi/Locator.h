// The entry point of a WMI backend (SWbemLocator): security settings and ConnectServer.
#pragma once

#include "platform/wmi/Services.h"

#include <memory>
#include <string>
#include <string_view>

namespace wmi {

/// Authentication levels (wbemAuthenticationLevel).
enum class AuthenticationLevel {
    Default = 0,
    None = 1,
    Connect = 2,
    Call = 3,
    Packet = 4,
    PacketIntegrity = 5,
    PacketPrivacy = 6,
};

/// Impersonation levels (wbemImpersonationLevel).
enum class ImpersonationLevel {
    Anonymous = 1,
    Identify = 2,
    Impersonate = 3,
    Delegate = 4,
};

/// ConnectServer's security flag wbemConnectFlagUseMaxWait: answer within two minutes.
inline constexpr int kConnectFlagUseMaxWait = 128;

/// The security settings a locator applies to the connections it makes (Security_).
struct Security {
    AuthenticationLevel Authentication = AuthenticationLevel::Default;
    ImpersonationLevel Impersonation = ImpersonationLevel::Impersonate;
};

/// The arguments of ConnectServer. An empty server means the local computer, as ".".
struct ConnectArgs {
    std::string Server;
    std::string Namespace = "root\\CIMV2";
    std::string User;
    std::string Password;
    std::string Locale;
    std::string Authority;
    int SecurityFlags = 0;
};

/// A locator of one backend. Each thread makes its own; nothing it returns crosses threads.
class Locator {
public:
    virtual ~Locator() = default;

    Security Security_;

    /// Connects to a namespace of a host with this locator's security settings.
    /// Throws wmi::Error: "The RPC server is unavailable. " for a host that cannot be
    /// reached, "Access denied " for refused credentials, "Invalid namespace " for a
    /// namespace the host lacks.
    virtual ServicesPtr ConnectServer(const ConnectArgs& args) = 0;
};

} // namespace wmi
