// The two ways the component opens a WMI connection to a host.
#pragma once

#include "platform/wmi/Locator.h"

#include <memory>
#include <string>
#include <string_view>

namespace model {

/// Where and as whom a connection is made; copied from a host item.
struct HostAddress {
    std::string Server;
    std::string User;
    std::string Password;
    bool UnCrypted = false;
};

/// A locator with the services it opened; the services are used on the opening thread only.
struct HostConnection {
    std::unique_ptr<wmi::Locator> Locator;
    wmi::ServicesPtr Services;
};

/// The connection preamble: sets `locator`'s security (packet privacy unless the address is
/// uncrypted, impersonation), then ConnectServer with the credentials and flags 128.
/// Throws wmi::Error.
wmi::ServicesPtr ConnectWithPreamble(wmi::Locator& locator, const HostAddress& address,
                                     std::string_view nameSpace);
/// The preamble with a new locator of the selected backend. Throws wmi::Error.
HostConnection OpenWithPreamble(const HostAddress& address, std::string_view nameSpace);
/// A new locator with its default security, ConnectServer with host, namespace, user and
/// password only (the style of the registry, file and process-wait calls). Throws wmi::Error.
HostConnection OpenPlain(const HostAddress& address, std::string_view nameSpace);

/// The CIMV2 namespace of operating-system, process, file and registry classes.
inline constexpr std::string_view kCimV2Namespace = "root\\CIMV2";

} // namespace model
