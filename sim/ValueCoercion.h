// Converting a value to a property's CIM type the way WMI coerces values written to properties.
#pragma once

#include "platform/wmi/CimType.h"
#include "platform/wmi/Variant.h"

namespace sim {

/// The value as `type` (an array of `type` when `isArray`), typed so that Variant::Type() is
/// `type`. Empty and Null give Null. Integers of any width, and decimal texts, convert to any
/// integer type whose range holds them; reals take integers and numeric texts; a date-time
/// must be CIM date-time text; a reference must parse as an object path; Char16 takes a
/// one-character text or a number below 65536; an embedded object stays as it is.
/// Throws wmi::Error(kTypeMismatch) for a value that is none of these, out of range, a scalar
/// for an array or an array for a scalar.
///   UInt16 property, SInt32 42        => UInt16 42
///   UInt8 property, SInt32 300        => type mismatch
///   UInt64 property, "1024"           => UInt64 1024
///   Boolean property, "TRUE"          => type mismatch
wmi::Variant CoerceValue(wmi::CimType type, bool isArray, const wmi::Variant& value);

} // namespace sim
