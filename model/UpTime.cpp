// The uptime text of hosts and VMs.
#include "model/UpTime.h"

#include <algorithm>

namespace model {
namespace {

std::string TwoDigits(long long value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

} // namespace

std::string UpTimeText(std::chrono::milliseconds length) {
    using namespace std::chrono;
    const long long totalSeconds = std::max<long long>(0, duration_cast<seconds>(length).count());
    const long long days = totalSeconds / 86400;
    const long long hours = totalSeconds / 3600 % 24;
    const long long minutes = totalSeconds / 60 % 60;
    return TwoDigits(days) + ":" + TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" +
           TwoDigits(totalSeconds % 60);
}

} // namespace model
