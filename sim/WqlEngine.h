// Running WQL queries against a CIM store.
#pragma once

#include "sim/CimInstance.h"
#include "sim/WqlQuery.h"

#include <string_view>
#include <vector>

namespace sim {

class CimStore;

/// Runs a WQL data query and returns copies of the matching instances in creation order.
/// With a property list (or KeysOnly) each result is projected onto a class of the same name
/// holding only the listed properties and the keys, so that __PATH stays set. Throws
/// wmi::Error: kInvalidQuery for malformed text, an unknown property or a literal unfit for its
/// property; kInvalidClass for an unknown class after FROM; kInvalidObjectPath, kNotFound
/// for the object of ASSOCIATORS OF / REFERENCES OF; kNotSupported for ClassDefsOnly,
/// SchemaOnly and the qualifier filters, which the simulated world does not model.
std::vector<CimInstance> ExecuteWql(const CimStore& store, std::string_view query);

/// As above, for a query already parsed.
std::vector<CimInstance> ExecuteWql(const CimStore& store, const WqlQuery& query);

/// The class of `cimClass`'s name with only the named properties and the keys, in the class's
/// order; names without regard to case. Throws wmi::Error(kInvalidQuery) for a name the class
/// lacks (system properties are accepted and add nothing).
CimClassPtr ProjectClass(const CimClass& cimClass, const std::vector<std::string>& names);

} // namespace sim
