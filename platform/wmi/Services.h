// An open WMI connection to one namespace of one host (SWbemServices).
#pragma once

#include "platform/wmi/Object.h"

#include <memory>
#include <string_view>

namespace wmi {

/// Query flags of ExecQuery.
inline constexpr int kFlagReturnImmediately = 16;
inline constexpr int kFlagForwardOnly = 32;
inline constexpr int kFlagsQueryDefault = kFlagReturnImmediately | kFlagForwardOnly;

/// A connection to one namespace of one host. One Services per thread: it is not shared.
/// Every call blocks until the host answers and throws wmi::Error with WMI's code and text.
class Services {
public:
    virtual ~Services() = default;

    /// Runs a WQL query ("SELECT ...", "ASSOCIATORS OF {...}", "REFERENCES OF {...}").
    /// Throws wmi::Error ("Invalid query ") for malformed text.
    virtual ObjectSet ExecQuery(std::string_view query, std::string_view language = "WQL",
                                int flags = kFlagsQueryDefault) = 0;
    /// The object at `path`: an object path, a relative path or a bare class name (the class).
    /// Throws wmi::Error ("Not found ", "Invalid object path ").
    virtual ObjectPtr Get(std::string_view path) = 0;
    /// Calls `method` on the object (or class) at `path`; returns its out-parameters.
    virtual ObjectPtr ExecMethod(std::string_view path, std::string_view method,
                                 const ObjectPtr& inParameters) = 0;
    /// The objects associated with the object at `path`.
    virtual ObjectSet AssociatorsOf(std::string_view path, const AssociatorFilter& filter = {}) = 0;
    /// The association instances that refer to the object at `path`.
    virtual ObjectSet ReferencesTo(std::string_view path, const ReferenceFilter& filter = {}) = 0;
    /// Every instance of a class and its subclasses.
    virtual ObjectSet InstancesOf(std::string_view className) = 0;
    /// Deletes the instance at `path`.
    virtual void Delete(std::string_view path) = 0;
};

using ServicesPtr = std::shared_ptr<Services>;

} // namespace wmi
