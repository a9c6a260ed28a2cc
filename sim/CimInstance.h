// An instance of a CIM class: one value per property of its class, type-checked on every write.
#pragma once

#include "sim/CimClass.h"
#include "sim/ObjectPathText.h"

#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// A value object: copies are independent. The class is shared and never changes.
class CimInstance {
public:
    /// A new instance with the class's defaults (SpawnInstance_). `cimClass` must not be null.
    explicit CimInstance(CimClassPtr cimClass);

    const CimClass& Class() const { return *class_; }
    const CimClassPtr& ClassPtr() const { return class_; }
    const std::string& ClassName() const { return class_->Name; }

    /// The value of a property (not a system property), compared without regard to case.
    /// Throws wmi::Error(kNotFound) for a property the class lacks.
    const wmi::Variant& Get(std::string_view name) const;
    /// Sets a property, converted to its type (see CoerceValue). Throws wmi::Error(kNotFound)
    /// for a property the class lacks, (kTypeMismatch) for a value of the wrong type.
    void Set(std::string_view name, const wmi::Variant& value);
    /// The values in the order of Class().Properties.
    const std::vector<wmi::Variant>& Values() const { return values_; }

    /// True when every key property has a value. A class without keys is a singleton: true.
    bool HasAllKeys() const;
    /// The keys as a path writes them: numbers and Booleans bare, other values quoted.
    /// Empty for a singleton. Null keys give empty values; check HasAllKeys first.
    std::vector<PathKey> Keys() const;
    /// The relative path (`Class.Key="v"`, `Class=@`), or empty when a key is null or the
    /// class has no paths.
    std::string RelPath() const;

    /// The same values seen through another class with the same name, whose properties are
    /// a subset of this one's (a query's property list): values are taken by name.
    CimInstance Projected(CimClassPtr projection) const;

private:
    CimClassPtr class_;
    std::vector<wmi::Variant> values_;
};

} // namespace sim
