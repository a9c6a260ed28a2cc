// Splitting WQL text into tokens: names, numbers, quoted strings with escapes, operators, {paths}.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct WqlToken {
    enum class Kind {
        Name,     // SELECT, Msvm_ComputerSystem, __PATH: Text as written
        Integer,  // 42, -7: Text as written
        Real,     // 2.5
        String,   // "a\"b" or 'a\'b': Text unescaped
        Operator, // = <> != < > <= >=
        Comma,
        Star,
        LeftParen,
        RightParen,
        Path, // {\\HOST\root:Class.K="v"}: Text is the path without braces
        End,
    };
    Kind Type = Kind::End;
    std::string Text;
};

/// The tokens of `query`, ending with an End token. In strings `\"`, `\'` and `\\` stand for
/// the character; any other backslash is an error, as WMI requires doubled backslashes.
/// Throws wmi::Error(kInvalidQuery) for an unclosed string or path, a bad escape or a
/// character WQL does not use.
std::vector<WqlToken> TokenizeWql(std::string_view query);

} // namespace sim
