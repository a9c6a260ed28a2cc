// An instance of a CIM class: one value per property of its class, type-checked on every write.
#include "sim/CimInstance.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/ValueToText.h"
#include "sim/ValueCoercion.h"

#include <algorithm>

namespace sim {

CimInstance::CimInstance(CimClassPtr cimClass) : class_(std::move(cimClass)) {
    values_.reserve(class_->Properties.size());
    for (const auto& property : class_->Properties)
        values_.push_back(property.Default);
}

const wmi::Variant& CimInstance::Get(std::string_view name) const {
    const std::size_t index = class_->PropertyIndex(name);
    if (index == CimClass::kNoIndex)
        throw wmi::Error(wmi::kNotFound);
    return values_[index];
}

void CimInstance::Set(std::string_view name, const wmi::Variant& value) {
    const std::size_t index = class_->PropertyIndex(name);
    if (index == CimClass::kNoIndex)
        throw wmi::Error(wmi::kNotFound);
    const CimProperty& property = class_->Properties[index];
    values_[index] = CoerceValue(property.Type, property.IsArray, value);
}

bool CimInstance::HasAllKeys() const {
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (class_->Properties[i].IsKey && values_[i].IsNull())
            return false;
    return true;
}

std::vector<PathKey> CimInstance::Keys() const {
    std::vector<PathKey> keys;
    for (std::size_t i = 0; i < values_.size(); ++i) {
        const CimProperty& property = class_->Properties[i];
        if (!property.IsKey)
            continue;
        const wmi::Variant& value = values_[i];
        PathKey key{property.Name, {}, true};
        if (value.IsBool())
            key = {property.Name, value.AsBool() ? "TRUE" : "FALSE", false};
        else if (!value.IsNull())
            key = {property.Name, wmi::ValueToText(value), !wmi::IsIntegerType(property.Type)};
        keys.push_back(std::move(key));
    }
    return keys;
}

std::string CimInstance::RelPath() const {
    if (!class_->HasPaths || !HasAllKeys())
        return {};
    return FormatRelPath(class_->Name, Keys());
}

CimInstance CimInstance::Projected(CimClassPtr projection) const {
    CimInstance projected(std::move(projection));
    for (std::size_t i = 0; i < projected.values_.size(); ++i)
        projected.values_[i] = Get(projected.class_->Properties[i].Name);
    return projected;
}

} // namespace sim
