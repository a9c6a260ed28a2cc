// The uptime text of hosts and VMs.
#pragma once

#include <chrono>
#include <string>

namespace model {

/// `length` as days:hours:minutes:seconds, each field at least two digits:
///   90061 s => "01:01:01:01",  400 days => "400:00:00:00",  negative => "00:00:00:00"
std::string UpTimeText(std::chrono::milliseconds length);

} // namespace model
