// One WMI value: empty, null, a scalar of a CIM type, an embedded object, or an array of these.
#include "platform/wmi/Variant.h"

#include "platform/os/Utf8.h"
#include "platform/wmi/CimDateTime.h"
#include "platform/wmi/Error.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace wmi {

namespace {

[[noreturn]] void ThrowTypeMismatch() {
    throw Error(kTypeMismatch);
}

// The whole text as a number of type T; nullopt for anything else (a sign or blank too many,
// a number out of T's range).
template <typename T> std::optional<T> ParseWhole(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

template <typename T> std::optional<std::int64_t> ParseBounded(std::string_view text) {
    const auto value = ParseWhole<std::int64_t>(text);
    if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max())
        return std::nullopt;
    return *value;
}

// The UTF-16 code unit of a text holding exactly one character of the Basic Multilingual
// Plane, written in UTF-8.
std::optional<char16_t> SingleChar16(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::size_t position = 0;
    const std::optional<char32_t> code = os::NextUtf8(text, position);
    if (!code || position != text.size() || *code > 0xFFFF)
        return std::nullopt;
    return static_cast<char16_t>(*code);
}

// The number held as text by a 64-bit integer; the factories let in only valid texts.
template <typename T> T ParseHeldText(const std::string& text) {
    const auto value = ParseWhole<T>(text);
    if (!value)
        ThrowTypeMismatch();
    return *value;
}

// A real truncated towards zero, when the result lies in [lowest, limit).
template <typename T> T Truncate(double value, double lowest, double limit) {
    if (!(value >= lowest && value < limit)) // also refuses NaN
        ThrowTypeMismatch();
    return static_cast<T>(value);
}

} // namespace

Variant::Variant(std::string text) : Variant(CimType::String, std::move(text)) {}

Variant::Variant(const char* text) : Variant(std::string(text ? text : "")) {}

Variant::Variant(bool value) : Variant(CimType::Boolean, value) {}

Variant::Variant(std::int32_t value) : Variant(CimType::SInt32, std::int64_t{value}) {}

Variant Variant::Null() {
    return Variant(CimType::Empty, NullTag{});
}

Variant Variant::SInt8(std::int8_t value) {
    return Variant(CimType::SInt8, std::int64_t{value});
}

Variant Variant::UInt8(std::uint8_t value) {
    return Variant(CimType::UInt8, std::int64_t{value});
}

Variant Variant::SInt16(std::int16_t value) {
    return Variant(CimType::SInt16, std::int64_t{value});
}

Variant Variant::UInt16(std::uint16_t value) {
    return Variant(CimType::UInt16, std::int64_t{value});
}

Variant Variant::SInt32(std::int32_t value) {
    return Variant(CimType::SInt32, std::int64_t{value});
}

Variant Variant::UInt32(std::uint32_t value) {
    return Variant(CimType::UInt32, std::int64_t{value});
}

Variant Variant::SInt64(std::int64_t value) {
    return Variant(CimType::SInt64, std::to_string(value));
}

Variant Variant::UInt64(std::uint64_t value) {
    return Variant(CimType::UInt64, std::to_string(value));
}

Variant Variant::Real32(float value) {
    return Variant(CimType::Real32, double{value});
}

Variant Variant::Real64(double value) {
    return Variant(CimType::Real64, value);
}

Variant Variant::Char16(char16_t value) {
    return Variant(CimType::Char16, std::int64_t{value});
}

Variant Variant::DateTime(std::string text) {
    return Variant(CimType::DateTime, std::move(text));
}

Variant Variant::Reference(std::string path) {
    return Variant(CimType::Reference, std::move(path));
}

Variant Variant::Object(ObjectPtr object) {
    if (!object)
        return Null();
    return Variant(CimType::Object, std::move(object));
}

Variant Variant::Array(CimType elementType, std::vector<Variant> elements) {
    return Variant(elementType, std::move(elements));
}

Variant Variant::Array(std::vector<std::string> elements) {
    std::vector<Variant> values;
    values.reserve(elements.size());
    for (auto& element : elements)
        values.emplace_back(std::move(element));
    return Array(CimType::String, std::move(values));
}

Variant Variant::FromText(CimType type, std::string_view text) {
    const auto integer = [&](std::optional<std::int64_t> value) {
        if (!value)
            ThrowTypeMismatch();
        return Variant(type, *value);
    };
    const auto real = [&](auto value) {
        if (!value)
            ThrowTypeMismatch();
        return Variant(type, double{*value});
    };
    switch (type) {
    case CimType::Boolean:
        if (text == "TRUE" || text == "true")
            return Variant(true);
        if (text == "FALSE" || text == "false")
            return Variant(false);
        break;
    case CimType::SInt8:
        return integer(ParseBounded<std::int8_t>(text));
    case CimType::UInt8:
        return integer(ParseBounded<std::uint8_t>(text));
    case CimType::SInt16:
        return integer(ParseBounded<std::int16_t>(text));
    case CimType::UInt16:
        return integer(ParseBounded<std::uint16_t>(text));
    case CimType::SInt32:
        return integer(ParseBounded<std::int32_t>(text));
    case CimType::UInt32:
        return integer(ParseBounded<std::uint32_t>(text));
    case CimType::SInt64:
        if (const auto value = ParseWhole<std::int64_t>(text))
            return SInt64(*value);
        break;
    case CimType::UInt64:
        if (const auto value = ParseWhole<std::uint64_t>(text))
            return UInt64(*value);
        break;
    case CimType::Real32:
        return real(ParseWhole<float>(text));
    case CimType::Real64:
        return real(ParseWhole<double>(text));
    case CimType::Char16:
        // Assumption: WMI's CIM-XML writes a char16 VALUE as the character, not its number.
        if (const auto value = SingleChar16(text))
            return Char16(*value);
        break;
    case CimType::String:
        return Variant(std::string(text));
    case CimType::DateTime:
        if (TryParseCimDateTime(text))
            return DateTime(std::string(text));
        break;
    case CimType::Reference:
        return Reference(std::string(text));
    case CimType::Empty:
    case CimType::Object:
        break;
    }
    ThrowTypeMismatch();
}

bool Variant::AsBool() const {
    if (const auto* value = std::get_if<bool>(&value_))
        return *value;
    ThrowTypeMismatch();
}

std::int64_t Variant::AsInt64() const {
    if (const auto* value = std::get_if<std::int64_t>(&value_))
        return *value;
    if (const auto* value = std::get_if<bool>(&value_))
        return *value ? -1 : 0;
    if (const auto* value = std::get_if<double>(&value_))
        return Truncate<std::int64_t>(*value, -0x1p63, 0x1p63);
    if (type_ == CimType::SInt64 && IsText())
        return ParseHeldText<std::int64_t>(AsString());
    if (type_ == CimType::UInt64 && IsText()) {
        const auto value = ParseHeldText<std::uint64_t>(AsString());
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            ThrowTypeMismatch();
        return static_cast<std::int64_t>(value);
    }
    ThrowTypeMismatch();
}

std::uint64_t Variant::AsUInt64() const {
    if (type_ == CimType::UInt64 && IsText())
        return ParseHeldText<std::uint64_t>(AsString());
    if (const auto* value = std::get_if<double>(&value_))
        return Truncate<std::uint64_t>(*value, 0.0, 0x1p64);
    const std::int64_t value = AsInt64();
    if (value < 0)
        ThrowTypeMismatch();
    return static_cast<std::uint64_t>(value);
}

double Variant::AsDouble() const {
    if (const auto* value = std::get_if<double>(&value_))
        return *value;
    if (type_ == CimType::UInt64 && IsText())
        return static_cast<double>(AsUInt64());
    return static_cast<double>(AsInt64());
}

const std::string& Variant::AsString() const {
    if (const auto* value = std::get_if<std::string>(&value_))
        return *value;
    ThrowTypeMismatch();
}

const ObjectPtr& Variant::AsObject() const {
    if (const auto* value = std::get_if<ObjectPtr>(&value_))
        return *value;
    ThrowTypeMismatch();
}

const std::vector<Variant>& Variant::AsArray() const {
    if (const auto* value = std::get_if<std::vector<Variant>>(&value_))
        return *value;
    ThrowTypeMismatch();
}

bool operator==(const Variant& a, const Variant& b) {
    return a.type_ == b.type_ && a.value_ == b.value_;
}

} // namespace wmi
