// Comparing names and texts without regard to case, as WMI compares class, property and host names.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// Assumption: names and key values in the simulated world are ASCII where case matters; other
// characters compare as they are (WMI folds all of Unicode).

/// True when `a` and `b` are equal without regard to (ASCII) case: "Msvm_VM" == "MSVM_vm".
bool EqualsNoCase(std::string_view a, std::string_view b);

/// True when `a` sorts before `b` without regard to case.
bool LessNoCase(std::string_view a, std::string_view b);

/// Less than zero, zero or more than zero as `a` sorts before, with or after `b`, case folded.
int CompareNoCase(std::string_view a, std::string_view b);

/// The text with ASCII letters made lower case.
std::string LowerCase(std::string_view text);

/// Orders strings without regard to case, for maps keyed by name.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return LessNoCase(a, b); }
};

} // namespace sim
