// The local computer's short name and DNS domain, Windows: GetComputerName and the TCP/IP
// parameters. Only calls available on every supported Windows version belong here.
#include "platform/os/ComputerName.h"

#include "platform/os/Registry.h"
#include "platform/os/win/WideText.h"

#include <windows.h>

namespace os {

std::string ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length))
        return {};
    return win::Narrow(std::wstring_view(name, length));
}

std::string ComputerDomainName() {
    std::string domain =
        OpenLocalRegistry()
            ->ReadString(Hive::LocalMachine,
                         "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", "Domain")
            .value_or(std::string());
    while (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    return domain;
}

} // namespace os
