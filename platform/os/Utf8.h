// Reading and writing UTF-8 one character at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace os {

/// The character that starts at `position` of `text`; `position` moves past it. For bytes that
/// are not well-formed UTF-8 (a stray continuation byte, a truncated, overlong or surrogate
/// sequence, a value above U+10FFFF) the result is empty and `position` moves past one byte.
/// `position` must be below text.size().
std::optional<char32_t> NextUtf8(std::string_view text, std::size_t& position);

/// Appends `character` (at most U+10FFFF, no surrogate) to `text` in UTF-8.
void AppendUtf8(std::string& text, char32_t character);

} // namespace os
