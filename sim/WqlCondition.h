// Checking a WHERE condition against a class and evaluating it on instances.
#pragma once

#include "sim/CimInstance.h"
#include "sim/WqlQuery.h"

namespace sim {

class CimStore;

/// Checks that every property the condition names exists in `cimClass` (or is a system
/// property) and that each literal suits the property's type: a number or a quoted number for
/// a number property, a string or a number for a string property, TRUE/FALSE for a Boolean,
/// no comparison on arrays or embedded objects. Throws wmi::Error(kInvalidQuery) otherwise.
void CheckCondition(const CimClass& cimClass, const WqlCondition& condition);

/// True when the instance (of the checked class or a subclass) meets the condition. A
/// comparison with a null value is false; strings compare without regard to case; references
/// compare as paths. `store` gives the system properties and answers ISA on references.
bool MeetsCondition(const CimInstance& instance, const WqlCondition& condition,
                    const CimStore& store);

} // namespace sim
