// The CIM types of WMI properties and parameters, numbered as WMI numbers them.
#include "platform/wmi/CimType.h"

namespace wmi {

namespace {

struct TypeName {
    CimType type;
    std::string_view name;
};

constexpr TypeName kNames[] = {
    {CimType::SInt8, "sint8"},       {CimType::UInt8, "uint8"},         {CimType::SInt16, "sint16"},
    {CimType::UInt16, "uint16"},     {CimType::SInt32, "sint32"},       {CimType::UInt32, "uint32"},
    {CimType::SInt64, "sint64"},     {CimType::UInt64, "uint64"},       {CimType::Real32, "real32"},
    {CimType::Real64, "real64"},     {CimType::Boolean, "boolean"},     {CimType::String, "string"},
    {CimType::DateTime, "datetime"}, {CimType::Reference, "reference"}, {CimType::Char16, "char16"},
    {CimType::Object, "object"},
};

} // namespace

std::string_view CimTypeName(CimType type) {
    for (const auto& entry : kNames)
        if (entry.type == type)
            return entry.name;
    return {};
}

std::optional<CimType> CimTypeFromName(std::string_view name) {
    // CIM-XML attribute values are case-sensitive: "UInt16" is not a TYPE.
    for (const auto& entry : kNames)
        if (entry.name == name)
            return entry.type;
    return std::nullopt;
}

bool IsIntegerType(CimType type) {
    switch (type) {
    case CimType::SInt8:
    case CimType::UInt8:
    case CimType::SInt16:
    case CimType::UInt16:
    case CimType::SInt32:
    case CimType::UInt32:
    case CimType::SInt64:
    case CimType::UInt64:
        return true;
    default:
        return false;
    }
}

} // namespace wmi
