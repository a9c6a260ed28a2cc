// The Name=Value switches of a command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

/// The value of the switch `name` among `arguments` ("Name=Value", the name compared without
/// regard to case); a value in a matching pair of single or double quotes loses them.
/// nullopt when no argument names the switch.
///   {"prog", "debug=\"2\""}, "Debug" => "2"
std::optional<std::string> SwitchValue(const std::vector<std::string>& arguments,
                                       std::string_view name);

} // namespace model
