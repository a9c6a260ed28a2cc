// Windows command lines: quoting, joining and splitting arguments as the Microsoft C runtime
// and CommandLineToArgvW read them. Pure functions, the same on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

/// One argument written so that the C runtime reads it back unchanged. Text without blanks,
/// tabs, line breaks or double quotes stays as it is; otherwise it is put in double quotes,
/// with each double quote escaped by a backslash and the backslashes before a double quote
/// (and at the end) doubled.
///   abc => abc        (empty) => ""     a b => "a b"       C:\dir\ => C:\dir\ (as is)
///   a"b => "a\"b"     a\"b => "a\\\"b"  C:\my dir\ => "C:\my dir\\"
std::string QuoteArgument(std::string_view argument);

/// The arguments quoted one by one (QuoteArgument) and joined by single blanks.
/// The first argument, the program, is read back by the program-name rule (see
/// SplitCommandLine); a program path holds no double quote and does not end in a backslash,
/// so it comes back unchanged too.
std::string JoinArguments(const std::vector<std::string>& arguments);

/// A whole command line split into arguments, the first being the program.
/// The program ends at the first blank or tab outside double quotes; its quotes are dropped
/// and its backslashes are plain characters. A command line that starts with a blank gives an
/// empty program. The rest is read by SplitArguments. An empty command line gives no argument.
///   "C:\Program Files\a.exe" x "y z" => C:\Program Files\a.exe | x | y z
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

/// Arguments (without a program) split by the C runtime's rules: blanks and tabs outside
/// double quotes separate arguments; a double quote starts or ends a quoted part; inside a
/// quoted part two double quotes give one literal double quote; 2n backslashes before a
/// double quote give n backslashes and the quote keeps its role, 2n+1 give n backslashes and a
/// literal double quote; other backslashes are plain characters.
///   a "b c" "" d\\"e f"  => a | b c | (empty) | d\e f
///   "a\"b" \\\\ c\\      => a"b | \\\\ | c\\ (three arguments)
std::vector<std::string> SplitArguments(std::string_view arguments);

} // namespace os
