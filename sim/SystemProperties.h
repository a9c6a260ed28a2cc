// The system properties of instances and classes (__PATH, __CLASS, __GENUS ...).
#pragma once

#include "platform/wmi/Object.h"
#include "platform/wmi/ObjectPath.h"
#include "sim/CimClass.h"
#include "sim/CimInstance.h"

#include <optional>
#include <string_view>
#include <vector>

namespace sim {

/// Where an object lives. Both empty for one not written to a store (spawned, in-parameters,
/// embedded): its __PATH, __SERVER and __NAMESPACE are then null.
struct StoreLocation {
    std::string_view Server;
    std::string_view Namespace;
};

/// True for a name that starts with two underscores.
bool IsSystemPropertyName(std::string_view name);

/// The path of an instance (Path empty when not stored or a key is null).
wmi::ObjectPath InstancePath(const CimInstance& instance, StoreLocation where);
/// The path of a class object (RelPath is the class name, IsClass set).
wmi::ObjectPath ClassPath(const CimClass& cimClass, StoreLocation where);

/// The system properties in the order GetText_ writes them: __PATH, __NAMESPACE, __SERVER,
/// __DERIVATION, __PROPERTY_COUNT, __RELPATH, __DYNASTY, __SUPERCLASS, __CLASS, __GENUS
/// (2 for an instance). __DERIVATION is a string array, the counts are sint32.
std::vector<wmi::Property> InstanceSystemProperties(const CimInstance& instance,
                                                    StoreLocation where);
/// The same for a class object (__GENUS 1, __RELPATH the class name).
std::vector<wmi::Property> ClassSystemProperties(const CimClass& cimClass, StoreLocation where);

/// The named system property of a list above, without regard to case; nullopt when none.
std::optional<wmi::Property> FindSystemProperty(const std::vector<wmi::Property>& properties,
                                                std::string_view name);

} // namespace sim
