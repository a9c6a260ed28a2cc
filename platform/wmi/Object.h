// A WMI object (an instance or a class) in the terms of the scripting API's SWbemObject.
#pragma once

#include "platform/wmi/ObjectPath.h"
#include "platform/wmi/ObjectSet.h"
#include "platform/wmi/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace wmi {

/// One property of an object, as Properties_ lists it.
struct Property {
    std::string Name;
    CimType Type = CimType::String;
    bool IsArray = false;
    Variant Value;
};

/// Filters of an association walk; empty fields do not filter.
struct AssociatorFilter {
    std::string AssocClass;
    std::string ResultClass;
    std::string ResultRole;
    std::string Role;
};

/// Filters of a references walk; empty fields do not filter.
struct ReferenceFilter {
    std::string ResultClass;
    std::string Role;
};

/// Text formats of GetText_.
inline constexpr int kTextFormatCimDtd20 = 1;
inline constexpr int kTextFormatWmiDtd20 = 2;

/// A WMI instance or class. Objects belong to the thread that got them; methods that
/// reach the host block until it answers and throw wmi::Error with WMI's code and text.
class Object {
public:
    virtual ~Object() = default;

    /// The value of a property or system property (`__PATH`, `__CLASS` ...), compared
    /// without regard to case. Throws wmi::Error (not found) for a property the class lacks.
    virtual Variant Get(std::string_view name) const = 0;
    /// Sets a property locally (Properties_(name).Value = value); Put_ writes it back.
    /// Throws wmi::Error (not found) for a property the class lacks, (type mismatch) for
    /// a value that cannot be converted to the property's type.
    virtual void Set(std::string_view name, const Variant& value) = 0;
    /// All non-system properties, in the order the class declares them.
    virtual std::vector<Property> Properties_() const = 0;
    /// The object's path.
    virtual ObjectPath Path_() const = 0;

    /// The method names of the object's class (Methods_).
    virtual std::vector<std::string> Methods_() const = 0;
    /// A new, empty instance of the method's in-parameter class (Methods_(name).InParameters
    /// .SpawnInstance_()); null when the method takes no parameters. Throws wmi::Error
    /// (invalid method) for an unknown method.
    virtual ObjectPtr InParameters(std::string_view method) const = 0;
    /// Calls a method of this object (or, on a class object, a static method) with the
    /// given in-parameters (null for none) and returns its out-parameters.
    virtual ObjectPtr ExecMethod_(std::string_view method, const ObjectPtr& inParameters) = 0;

    /// A new instance of this class object (or of this instance's class).
    virtual ObjectPtr SpawnInstance_() const = 0;
    /// A copy of this object, not linked to the host.
    virtual ObjectPtr Clone_() const = 0;
    /// Writes this instance to the host (create or update); returns the written path.
    virtual ObjectPath Put_() = 0;
    /// Deletes this instance on the host.
    virtual void Delete_() = 0;

    /// The objects associated with this one (ASSOCIATORS OF {this}).
    virtual ObjectSet Associators_(const AssociatorFilter& filter = {}) const = 0;
    /// The association instances that refer to this one (REFERENCES OF {this}).
    virtual ObjectSet References_(const ReferenceFilter& filter = {}) const = 0;
    /// The object as text; format 1 is CIM-XML (DTD 2.0) INSTANCE text.
    virtual std::string GetText_(int format) const = 0;
};

} // namespace wmi
