// WQL's LIKE patterns: % any run, _ one character, [a-f] a set or range, [^a-f] its complement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// A compiled LIKE pattern. Matching is without regard to case, character by character (UTF-8).
class WqlLikePattern {
public:
    WqlLikePattern() = default;
    /// Compiles a pattern. Throws wmi::Error(kInvalidQuery) for an unclosed `[` or an empty set.
    ///   'Microsoft:%'  matches "microsoft:ABC"
    ///   'a_c'          matches "abc", not "ac"
    ///   '[_]%'         matches "_x" (a literal underscore)
    ///   '[^a-c]%'      matches "dog", not "cat"
    explicit WqlLikePattern(std::string_view pattern);

    bool Matches(std::string_view text) const;

    struct Element {
        enum class Kind { AnyRun, AnyOne, Set, Literal };
        Kind Type = Kind::Literal;
        char32_t Character = 0;                            // Literal
        bool Negated = false;                              // Set
        std::vector<std::pair<char32_t, char32_t>> Ranges; // Set: inclusive ranges
    };

private:
    std::vector<Element> elements_;
};

} // namespace sim
