// The CIM types of WMI properties and parameters, numbered as WMI numbers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace wmi {

/// A property's CIM type (the values of WMI's CIMTYPE enumeration).
enum class CimType : std::uint16_t {
    Empty = 0,
    SInt16 = 2,
    SInt32 = 3,
    Real32 = 4,
    Real64 = 5,
    String = 8,
    Boolean = 11,
    Object = 13,
    SInt8 = 16,
    UInt8 = 17,
    UInt16 = 18,
    UInt32 = 19,
    SInt64 = 20,
    UInt64 = 21,
    DateTime = 101,
    Reference = 102,
    Char16 = 103,
};

/// The name CIM-XML gives the type: "string", "uint16", "datetime", "reference", "object".
/// Empty for CimType::Empty.
std::string_view CimTypeName(CimType type);

/// The type a CIM-XML TYPE name stands for; nullopt for a name that is none.
std::optional<CimType> CimTypeFromName(std::string_view name);

/// True for the signed and unsigned integer types of 8 to 64 bits.
bool IsIntegerType(CimType type);

} // namespace wmi
