// The text form of WMI values that the system keeps and compares.
#include "platform/wmi/ValueToText.h"

#include "platform/os/Utf8.h"
#include "platform/wmi/Object.h"

#include <charconv>

namespace wmi {

namespace {

// The shortest text that reads back as the same number, "." as decimal point in any locale.
template <typename Real> std::string RealText(Real value) {
    char buffer[64]; // the longest shortest double, "-2.2250738585072014e-308", has 24
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string Utf8(char16_t unit) {
    // A lone surrogate half is no character; it shows as the replacement character.
    const char32_t code = unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : char32_t{unit};
    std::string text;
    os::AppendUtf8(text, code);
    return text;
}

std::string ArrayText(const std::vector<Variant>& elements) {
    std::string text;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i > 0)
            text += '|';
        text += ValueToText(elements[i]);
    }
    return text;
}

} // namespace

std::string ValueToText(const Variant& value) {
    if (value.IsEmpty())
        return {};
    if (value.IsNull())
        return "NULL";
    if (value.IsBool())
        return value.AsBool() ? "True" : "False";
    if (value.IsArray())
        return ArrayText(value.AsArray());
    if (value.IsObject())
        return value.AsObject()->GetText_(kTextFormatCimDtd20);
    if (value.IsText())
        return value.AsString();
    if (value.IsReal()) {
        if (value.Type() == CimType::Real32)
            return RealText(static_cast<float>(value.AsDouble()));
        return RealText(value.AsDouble());
    }
    if (value.Type() == CimType::Char16)
        return Utf8(static_cast<char16_t>(value.AsInt64()));
    return std::to_string(value.AsInt64());
}

} // namespace wmi
