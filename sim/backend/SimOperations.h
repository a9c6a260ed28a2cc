// The calls the sim backend's services and objects share: methods, writes and association walks.
#pragma once

#include "platform/wmi/Object.h"
#include "sim/CimInstance.h"
#include "sim/backend/SimConnection.h"

#include <memory>
#include <string_view>

namespace sim {

/// Calls `method` on the object or class at `path` with the given in-parameters (null for
/// none), checked against the method's definition; returns the out-parameters. Throws
/// wmi::Error: kInvalidMethod for an unknown method, kInvalidMethodParameters for an unknown
/// in-parameter or a value of the wrong type, kNotSupported for a method no provider
/// implements, and what the path lookup and the faults give.
wmi::ObjectPtr InvokeMethod(const std::shared_ptr<const SimConnection>& connection,
                            std::string_view path, std::string_view method,
                            const wmi::ObjectPtr& inParameters);

/// Writes an instance (Put_); returns its relative path. Throws kProviderNotCapable for a
/// class whose provider takes no writes.
std::string PutInstance(const SimConnection& connection, const CimInstance& instance);

/// Deletes the instance at `path` (Delete_). Throws as PutInstance and the store's lookup.
void DeleteInstance(const SimConnection& connection, std::string_view path);

/// ASSOCIATORS OF and REFERENCES OF the object at `path`, logged as the equivalent WQL.
wmi::ObjectSet Associators(const std::shared_ptr<const SimConnection>& connection,
                           std::string_view path, const wmi::AssociatorFilter& filter);
wmi::ObjectSet References(const std::shared_ptr<const SimConnection>& connection,
                          std::string_view path, const wmi::ReferenceFilter& filter);

} // namespace sim
