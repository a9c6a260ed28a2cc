// A host's connection state texts and the version table.
#include "model/ServerStatus.h"

namespace model {

std::string ServerStatusAsString(TServerStatusType status) {
    switch (status) {
    case ssNotConnected:
        return "Not Connected";
    case ssConnecting:
        return "Connecting";
    case ssConnected:
        return "Connected";
    case ssNoHyperV:
        return "No Hyper-V";
    case ssOffline:
        return "Offline";
    case ssUnknown:
        break;
    }
    return "Unknown";
}

WmiGeneration WmiGenerationOf(const std::string& operatingSystemVersion) {
    const std::string v2 = "root\\virtualization\\v2";
    WmiGeneration generation;
    // Hosts of version 10 (2016 and later) have only the v2 namespace.
    if (operatingSystemVersion.starts_with("10.")) {
        return {wmi2012R2, v2};
    }
    if (operatingSystemVersion.size() < 3 || operatingSystemVersion[0] != '6') {
        return generation;
    }
    switch (operatingSystemVersion[2]) {
    case '0':
        generation.Version = wmi2008;
        break;
    case '1':
        generation.Version =
            operatingSystemVersion.find("7601") != std::string::npos ? wmi2008R2sp1 : wmi2008R2;
        break;
    case '2':
        generation = {wmi2012, v2};
        break;
    case '3':
        generation = {wmi2012R2, v2};
        break;
    default:
        break;
    }
    return generation;
}

} // namespace model
