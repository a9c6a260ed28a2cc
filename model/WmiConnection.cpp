// The two ways the component opens a WMI connection to a host.
#include "model/WmiConnection.h"

#include "platform/wmi/Backend.h"

namespace model {

wmi::ServicesPtr ConnectWithPreamble(wmi::Locator& locator, const HostAddress& address,
                                     std::string_view nameSpace) {
    if (!address.UnCrypted) {
        locator.Security_.Authentication = wmi::AuthenticationLevel::PacketPrivacy;
    }
    locator.Security_.Impersonation = wmi::ImpersonationLevel::Impersonate;
    wmi::ConnectArgs args;
    args.Server = address.Server;
    args.Namespace = std::string(nameSpace);
    args.User = address.User;
    args.Password = address.Password;
    args.SecurityFlags = wmi::kConnectFlagUseMaxWait;
    return locator.ConnectServer(args);
}

HostConnection OpenWithPreamble(const HostAddress& address, std::string_view nameSpace) {
    HostConnection connection{wmi::CreateLocator(), nullptr};
    connection.Services = ConnectWithPreamble(*connection.Locator, address, nameSpace);
    return connection;
}

HostConnection OpenPlain(const HostAddress& address, std::string_view nameSpace) {
    HostConnection connection{wmi::CreateLocator(), nullptr};
    wmi::ConnectArgs args;
    args.Server = address.Server;
    args.Namespace = std::string(nameSpace);
    args.User = address.User;
    args.Password = address.Password;
    connection.Services = connection.Locator->ConnectServer(args);
    return connection;
}

} // namespace model
