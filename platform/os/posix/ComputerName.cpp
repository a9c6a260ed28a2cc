// The local computer's short name and DNS domain, POSIX systems: from the host name and the
// name resolver. Only calls available on every supported POSIX system belong here.
#include "platform/os/ComputerName.h"

#include <climits>
#include <netdb.h>
#include <unistd.h>

namespace os {
namespace {

/// The host name as the kernel has it (which may or may not hold the domain).
std::string HostName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return {};
    }
    return buffer;
}

/// The resolver's canonical name of the host; the host name itself when the resolver has none.
std::string CanonicalHostName(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return hostName;
    }
    std::string canonical =
        found->ai_canonname != nullptr ? std::string(found->ai_canonname) : hostName;
    freeaddrinfo(found);
    return canonical;
}

} // namespace

std::string ComputerName() {
    const std::string hostName = HostName();
    return hostName.substr(0, hostName.find('.'));
}

std::string ComputerDomainName() {
    const std::string hostName = HostName();
    if (hostName.empty()) {
        return {};
    }
    const std::string canonical = CanonicalHostName(hostName);
    const std::size_t dot = canonical.find('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string domain = canonical.substr(dot + 1);
    // A fully qualified name may end in the root's ".".
    if (!domain.empty() && domain.back() == '.') {
        domain.pop_back();
    }
    return domain;
}

} // namespace os
