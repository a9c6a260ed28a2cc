// The Name=Value switches of a command line.
#include "model/Switches.h"

#include "model/NoCase.h"

namespace model {

std::optional<std::string> SwitchValue(const std::vector<std::string>& arguments,
                                       std::string_view name) {
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos || !EqualsNoCase(argument.substr(0, equals), name)) {
            continue;
        }
        std::string value = argument.substr(equals + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

} // namespace model
