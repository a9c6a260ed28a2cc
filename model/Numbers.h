// The system's number parsing: whole numbers from decimal text, with a default otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace model {

/// A whole number read from decimal text: optional leading spaces, an optional "+" or "-",
/// one or more digits, and nothing after them. Nullopt for any other text and for a number
/// outside the 32-bit signed range.
///   "42" => 42    "  -7" => -7    "+3" => 3    "2147483648" => nullopt
///   "" => nullopt    "4 " => nullopt    "0x1F" => nullopt    "1.5" => nullopt
std::optional<std::int32_t> TryStrToInt(std::string_view text);

/// As TryStrToInt, with `fallback` for text that is not such a number:
///   StrToIntDef("NULL", 0) => 0     StrToIntDef("abc", -1) => -1
std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);

/// As TryStrToInt for the 64-bit signed range ("9223372036854775807").
std::optional<std::int64_t> TryStrToInt64(std::string_view text);

/// As TryStrToInt64, with `fallback` for text that is not such a number.
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback);

} // namespace model
