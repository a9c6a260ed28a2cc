// Comparing names without regard to ASCII case, as the registry compares key and value names.
#pragma once

#include <algorithm>
#include <string_view>

namespace os {

// Assumption: case is folded for ASCII letters only; names are compared byte for byte
// otherwise. Every name the system uses is ASCII.
inline char FoldCase(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

/// True when `a` and `b` are equal without regard to case.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldCase(x) == FoldCase(y);
           });
}

/// True when `a` sorts before `b` without regard to case.
inline bool LessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

} // namespace os
