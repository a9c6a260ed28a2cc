// Converting a value to a property's CIM type the way WMI coerces values written to properties.
#include "sim/ValueCoercion.h"

#include "platform/wmi/CimDateTime.h"
#include "platform/wmi/Error.h"
#include "sim/ObjectPathText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace sim {

namespace {

[[noreturn]] void ThrowTypeMismatch() {
    throw wmi::Error(wmi::kTypeMismatch);
}

// True for the values that carry text meant as text (not a 64-bit integer held as text).
bool IsTextValue(const wmi::Variant& value) {
    const wmi::CimType type = value.Type();
    return value.IsText() && type != wmi::CimType::SInt64 && type != wmi::CimType::UInt64;
}

// An integer value, or a decimal text, as a sign and magnitude; nullopt for anything else.
struct Integer {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

std::optional<Integer> ReadInteger(const wmi::Variant& value) {
    if (value.IsNumber() || (value.IsText() && !IsTextValue(value))) {
        if (value.Type() == wmi::CimType::UInt64)
            return Integer{false, value.AsUInt64()};
        const std::int64_t number = value.AsInt64();
        return Integer{number < 0, number < 0 ? 0 - static_cast<std::uint64_t>(number)
                                              : static_cast<std::uint64_t>(number)};
    }
    if (!IsTextValue(value))
        return std::nullopt;
    std::string_view text = value.AsString();
    Integer integer;
    if (text.starts_with('-')) {
        integer.negative = true;
        text.remove_prefix(1);
    } else if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const auto [stop, error] =
        std::from_chars(text.data(), text.data() + text.size(), integer.magnitude);
    if (text.empty() || error != std::errc() || stop != text.data() + text.size())
        return std::nullopt;
    if (integer.magnitude == 0)
        integer.negative = false;
    return integer;
}

template <typename T> bool Holds(const Integer& integer) {
    if (integer.negative) {
        if constexpr (std::numeric_limits<T>::is_signed)
            return integer.magnitude <=
                   static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
        return false;
    }
    return integer.magnitude <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
}

template <typename T> T Narrow(const Integer& integer) {
    if (!Holds<T>(integer))
        ThrowTypeMismatch();
    if (integer.negative)
        return static_cast<T>(-static_cast<std::int64_t>(integer.magnitude - 1) - 1);
    return static_cast<T>(integer.magnitude);
}

wmi::Variant ToInteger(wmi::CimType type, const wmi::Variant& value) {
    const auto integer = ReadInteger(value);
    if (!integer)
        ThrowTypeMismatch();
    switch (type) {
    case wmi::CimType::SInt8:
        return wmi::Variant::SInt8(Narrow<std::int8_t>(*integer));
    case wmi::CimType::UInt8:
        return wmi::Variant::UInt8(Narrow<std::uint8_t>(*integer));
    case wmi::CimType::SInt16:
        return wmi::Variant::SInt16(Narrow<std::int16_t>(*integer));
    case wmi::CimType::UInt16:
        return wmi::Variant::UInt16(Narrow<std::uint16_t>(*integer));
    case wmi::CimType::SInt32:
        return wmi::Variant::SInt32(Narrow<std::int32_t>(*integer));
    case wmi::CimType::UInt32:
        return wmi::Variant::UInt32(Narrow<std::uint32_t>(*integer));
    case wmi::CimType::SInt64:
        return wmi::Variant::SInt64(Narrow<std::int64_t>(*integer));
    default:
        return wmi::Variant::UInt64(Narrow<std::uint64_t>(*integer));
    }
}

wmi::Variant ToReal(wmi::CimType type, const wmi::Variant& value) {
    double number = 0;
    if (value.IsReal() || value.IsNumber() || (value.IsText() && !IsTextValue(value))) {
        number = value.AsDouble();
    } else if (IsTextValue(value)) {
        const std::string& text = value.AsString();
        const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || error != std::errc() || stop != text.data() + text.size())
            ThrowTypeMismatch();
    } else {
        ThrowTypeMismatch();
    }
    if (type == wmi::CimType::Real32) {
        if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max())
            ThrowTypeMismatch();
        return wmi::Variant::Real32(static_cast<float>(number));
    }
    return wmi::Variant::Real64(number);
}

wmi::Variant ToChar16(const wmi::Variant& value) {
    if (value.Type() == wmi::CimType::Char16)
        return value;
    if (IsTextValue(value))
        return wmi::Variant::FromText(wmi::CimType::Char16, value.AsString());
    if (value.IsNumber())
        return wmi::Variant::Char16(
            static_cast<char16_t>(Narrow<std::uint16_t>(*ReadInteger(value))));
    ThrowTypeMismatch();
}

wmi::Variant ToText(wmi::CimType type, const wmi::Variant& value) {
    if (!IsTextValue(value))
        ThrowTypeMismatch();
    const std::string& text = value.AsString();
    switch (type) {
    case wmi::CimType::DateTime:
        if (!wmi::TryParseCimDateTime(text))
            ThrowTypeMismatch();
        return wmi::Variant::DateTime(text);
    case wmi::CimType::Reference:
        try {
            if (ParseObjectPath(text).IsClassPath())
                ThrowTypeMismatch();
        } catch (const wmi::Error&) {
            ThrowTypeMismatch();
        }
        return wmi::Variant::Reference(text);
    default:
        return wmi::Variant(text);
    }
}

wmi::Variant CoerceScalar(wmi::CimType type, const wmi::Variant& value) {
    if (value.IsEmpty() || value.IsNull())
        return wmi::Variant::Null();
    if (value.IsArray())
        ThrowTypeMismatch();
    if (wmi::IsIntegerType(type))
        return ToInteger(type, value);
    switch (type) {
    case wmi::CimType::Real32:
    case wmi::CimType::Real64:
        return ToReal(type, value);
    case wmi::CimType::Boolean:
        return wmi::Variant(value.AsBool());
    case wmi::CimType::Char16:
        return ToChar16(value);
    case wmi::CimType::String:
    case wmi::CimType::DateTime:
    case wmi::CimType::Reference:
        return ToText(type, value);
    case wmi::CimType::Object:
        if (!value.IsObject())
            ThrowTypeMismatch();
        return value;
    default:
        ThrowTypeMismatch();
    }
}

} // namespace

wmi::Variant CoerceValue(wmi::CimType type, bool isArray, const wmi::Variant& value) {
    if (!isArray)
        return CoerceScalar(type, value);
    if (value.IsEmpty() || value.IsNull())
        return wmi::Variant::Null();
    if (!value.IsArray())
        ThrowTypeMismatch();
    std::vector<wmi::Variant> elements;
    elements.reserve(value.AsArray().size());
    for (const auto& element : value.AsArray()) {
        // Assumption: an array element cannot be null; WMI arrays hold no holes.
        if (element.IsEmpty() || element.IsNull())
            ThrowTypeMismatch();
        elements.push_back(CoerceScalar(type, element));
    }
    return wmi::Variant::Array(type, std::move(elements));
}

} // namespace sim
