// The local computer's short name and DNS domain.
#pragma once

#include <string>

namespace os {

/// The local computer's NetBIOS-like short name (no domain part); empty on failure.
/// Windows: the computer name the system reports. Elsewhere: the host name up to its first ".".
std::string ComputerName();

/// The DNS domain of the local computer, without a leading "."; empty when it has none or it
/// cannot be read. Windows: the TCP/IP parameters' "Domain" value. Elsewhere: the part of the
/// canonical host name after its first ".". May ask the name resolver, so it can block briefly.
std::string ComputerDomainName();

} // namespace os
