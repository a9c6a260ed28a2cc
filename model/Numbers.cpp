// The system's number parsing: whole numbers from decimal text, with a default otherwise.
#include "model/Numbers.h"

#include <charconv>
#include <cstddef>
#include <system_error>

namespace model {

namespace {

template <typename Integer> std::optional<Integer> ParseDecimal(std::string_view text) {
    // As the system's conversion reads numbers: spaces before the sign are skipped, anything
    // after the digits makes the text no number.
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(start);
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-')
            return std::nullopt;
    }
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    return ParseDecimal<std::int32_t>(text);
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback) {
    return TryStrToInt(text).value_or(fallback);
}

std::optional<std::int64_t> TryStrToInt64(std::string_view text) {
    return ParseDecimal<std::int64_t>(text);
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback) {
    return TryStrToInt64(text).value_or(fallback);
}

} // namespace model
