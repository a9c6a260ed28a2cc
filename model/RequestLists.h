// The summary request lists of the inventory pass's callers.
#pragma once

#include <string>

namespace model {

/// The request list of the host poll, the host connection and GetVirtualMachines.
inline constexpr const char* kHostPollRequestList =
    "0,1,2,3,4,100,101,102,103,104,105,106,109,110,111,112,113";

/// The thumbnail code of an ImageSize: 1 => "6", 2 => "7", anything else => "5".
inline std::string ThumbnailCode(int imageSize) {
    return imageSize == 1 ? "6" : imageSize == 2 ? "7" : "5";
}

/// The request list of a VM's selection.
inline std::string SelectionRequestList(int imageSize) {
    return "0,1,2,3,4," + ThumbnailCode(imageSize) +
           ",100,101,102,103,104,105,106,109,110,111,112,113";
}

/// The request list of the focused-VM poll.
inline std::string FocusedPollRequestList(int imageSize) {
    return "0,1,2,3,4," + ThumbnailCode(imageSize) +
           ",100,101,102,103,104,105,106,110,111,112,113,500";
}

/// The refresh stages of a selection and of the focused-VM poll.
inline constexpr const char* kAllRefreshStages = "0,1,2,3";

} // namespace model
