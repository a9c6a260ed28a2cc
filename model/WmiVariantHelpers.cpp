// WMI value helpers: the value holder, arrays for method parameters, and property lists.
#include "model/WmiVariantHelpers.h"

#include <optional>
#include <utility>

namespace model {

namespace {

// The one type that all elements holding a value share, if any.
wmi::CimType CommonType(const std::vector<wmi::Variant>& values) {
    std::optional<wmi::CimType> common;
    for (const wmi::Variant& value : values) {
        if (value.IsEmpty() || value.IsNull())
            continue;
        if (common && *common != value.Type())
            return wmi::CimType::Empty;
        common = value.Type();
    }
    return common.value_or(wmi::CimType::Empty);
}

} // namespace

wmi::Variant IntegersToVarArray(const std::vector<std::int32_t>& values) {
    std::vector<wmi::Variant> elements;
    elements.reserve(values.size());
    for (const std::int32_t value : values)
        elements.push_back(wmi::Variant::SInt32(value));
    return wmi::Variant::Array(wmi::CimType::SInt32, std::move(elements));
}

wmi::Variant VariantsToVarArray(std::vector<wmi::Variant> values) {
    const wmi::CimType elementType = CommonType(values);
    return wmi::Variant::Array(elementType, std::move(values));
}

void PropertyList::Add(std::string name, wmi::Variant value) {
    list_.Add(std::move(name), TVariantObj(std::move(value)));
}

const wmi::Variant& PropertyList::Values(int index) const {
    // Every entry is added with a TVariantObj, so the cast cannot fail.
    return list_.ObjectAs<TVariantObj>(index)->Variant;
}

} // namespace model
