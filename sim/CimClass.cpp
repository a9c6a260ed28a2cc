// A CIM class: superclass, typed properties with keys and defaults, methods with typed parameters.
#include "sim/CimClass.h"

#include "sim/NoCase.h"

#include <algorithm>

namespace sim {

const CimProperty* CimClass::FindProperty(std::string_view name) const {
    const std::size_t index = PropertyIndex(name);
    return index == kNoIndex ? nullptr : &Properties[index];
}

std::size_t CimClass::PropertyIndex(std::string_view name) const {
    for (std::size_t i = 0; i < Properties.size(); ++i)
        if (EqualsNoCase(Properties[i].Name, name))
            return i;
    return kNoIndex;
}

const CimMethod* CimClass::FindMethod(std::string_view name) const {
    for (const auto& method : Methods)
        if (EqualsNoCase(method.Name, name))
            return &method;
    return nullptr;
}

std::vector<std::string> CimClass::KeyNames() const {
    std::vector<std::string> names;
    for (const auto& property : Properties)
        if (property.IsKey)
            names.push_back(property.Name);
    return names;
}

bool CimClass::IsAssociation() const {
    return std::any_of(Properties.begin(), Properties.end(), [](const CimProperty& property) {
        return property.Type == wmi::CimType::Reference;
    });
}

const std::string& CimClass::Dynasty() const {
    return Derivation.empty() ? Name : Derivation.back();
}

std::vector<std::string> CimClass::Lineage() const {
    std::vector<std::string> lineage{Name};
    lineage.insert(lineage.end(), Derivation.begin(), Derivation.end());
    return lineage;
}

bool CimClass::IsA(std::string_view className) const {
    return EqualsNoCase(Name, className) ||
           std::any_of(Derivation.begin(), Derivation.end(), [&](const std::string& ancestor) {
               return EqualsNoCase(ancestor, className);
           });
}

} // namespace sim
