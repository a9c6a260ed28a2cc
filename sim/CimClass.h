// A CIM class: superclass, typed properties with keys and defaults, methods with typed parameters.
#pragma once

#include "platform/wmi/CimType.h"
#include "platform/wmi/Variant.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct CimClass;

/// A property of a class, or a parameter of a method.
struct CimProperty {
    std::string Name;
    wmi::CimType Type = wmi::CimType::String;
    bool IsArray = false;
    bool IsKey = false;
    /// The value a new instance starts with; Null when none is given.
    wmi::Variant Default = wmi::Variant::Null();
    /// Set by the store: the class that first declares the property.
    std::string Origin;
    /// Set by the store: inherited and not declared again by this class.
    bool Propagated = false;
};

/// A method of a class. Every method returns a ReturnValue of `ReturnType`.
struct CimMethod {
    std::string Name;
    bool IsStatic = false;
    std::vector<CimProperty> InParameters;
    /// The out-parameters besides ReturnValue.
    std::vector<CimProperty> OutParameters;
    wmi::CimType ReturnType = wmi::CimType::UInt32;

    /// Set by the store: the class that first declares the method.
    std::string Origin;
    /// Set by the store: the `__PARAMETERS` classes of the in-parameters (null when the method
    /// takes none) and of the out-parameters (ReturnValue first, then OutParameters).
    std::shared_ptr<const CimClass> InClass;
    std::shared_ptr<const CimClass> OutClass;
};

/// A class. What DefineClass takes lists the class's own properties and methods; what the
/// store hands back (shared, never changed again) lists all of them, inherited ones first in
/// the superclass's order, with `Origin`, `Propagated` and `Derivation` filled in.
struct CimClass {
    std::string Name;
    std::string Superclass; // empty for a root class
    std::vector<CimProperty> Properties;
    std::vector<CimMethod> Methods;
    /// False for a class whose instances never have a path (method parameters, classes that
    /// travel only as embedded instances): their __RELPATH is null and the store refuses them.
    /// A class with paths but no keys is a singleton (Class=@). Subclasses inherit false.
    bool HasPaths = true;
    /// Set by the store: the superclasses, nearest first (`__DERIVATION`).
    std::vector<std::string> Derivation;

    /// The property of that name (without regard to case), or null.
    const CimProperty* FindProperty(std::string_view name) const;
    /// Its index in Properties, or kNoIndex.
    std::size_t PropertyIndex(std::string_view name) const;
    /// The method of that name (without regard to case), or null.
    const CimMethod* FindMethod(std::string_view name) const;
    /// The names of the key properties in declaration order.
    std::vector<std::string> KeyNames() const;
    /// True when the class has reference-typed properties (its instances link others).
    bool IsAssociation() const;
    /// The root of the class's derivation (`__DYNASTY`).
    const std::string& Dynasty() const;
    /// True when the class is `className` or derives from it, without regard to case.
    bool IsA(std::string_view className) const;
    /// The class's name and its superclasses', nearest first.
    std::vector<std::string> Lineage() const;

    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
};

using CimClassPtr = std::shared_ptr<const CimClass>;

} // namespace sim
