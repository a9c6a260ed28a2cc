// A host's connection state and WMI version, with their texts.
#pragma once

#include <string>

namespace model {

/// A host's connection state, stored and compared as 0 to 5.
enum TServerStatusType {
    ssUnknown = 0,
    ssNotConnected = 1,
    ssConnecting = 2,
    ssConnected = 3,
    ssNoHyperV = 4,
    ssOffline = 5,
};

/// The WMI generation of a host: the first three use "root\virtualization", the last two
/// "root\virtualization\v2" (the 2012 family, `ServerVersion >= wmi2012`).
enum TWMIVersionType {
    wmi2008 = 0,
    wmi2008R2 = 1,
    wmi2008R2sp1 = 2,
    wmi2012 = 3,
    wmi2012R2 = 4,
};

/// The display text of a state: ssConnected => "Connected", ssNoHyperV => "No Hyper-V";
/// a value outside the enumeration => "Unknown".
std::string ServerStatusAsString(TServerStatusType status);

/// The WMI version and virtualization namespace of a host from its operating-system version:
///   "6.0.6001" => wmi2008,      "6.1.7600" => wmi2008R2,  "6.1.7601" => wmi2008R2sp1,
///   "6.2.9200" => wmi2012 (v2), "6.3.9600" => wmi2012R2 (v2), "10.0.14393" => wmi2012R2 (v2),
///   anything else => wmi2008 with "root\virtualization".
struct WmiGeneration {
    TWMIVersionType Version = wmi2008;
    std::string Namespace = "root\\virtualization";
};
WmiGeneration WmiGenerationOf(const std::string& operatingSystemVersion);

} // namespace model
