// Comparing texts without regard to case, as the system's lists and lookups compare names.
#pragma once

#include <string>
#include <string_view>

namespace model {

/// True when the UTF-8 texts are equal apart from letter case. Letters of the Latin-1,
/// Latin Extended-A, Greek and Cyrillic blocks compare with their capitals, as Windows
/// compares them; other characters and malformed bytes compare exactly.
///   "Host01" / "HOST01" => true     "Müller" / "MÜLLER" => true     "a" / "a " => false
bool EqualsNoCase(std::string_view a, std::string_view b);

/// The case-folded characters of a UTF-8 text, a key for lookups without regard to case:
/// EqualsNoCase(a, b) exactly when FoldedNoCase(a) == FoldedNoCase(b).
std::u32string FoldedNoCase(std::string_view text);

} // namespace model
