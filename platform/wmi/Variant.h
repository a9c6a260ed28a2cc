// One WMI value: empty, null, a scalar of a CIM type, an embedded object, or an array of these.
#pragma once

#include "platform/wmi/CimType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wmi {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

/// A WMI value as the scripting API hands it over. Integers keep their CIM type; a uint64
/// and a sint64 travel as their decimal text, date-times and references as text, as through
/// the scripting API, while `Type()` still names the CIM type.
class Variant {
public:
    /// The empty value (VT_EMPTY): a property that was never set.
    Variant() = default;
    /// A string.
    Variant(std::string text);
    Variant(const char* text);
    /// A Boolean.
    Variant(bool value);
    /// A 32-bit signed integer, the type of plain integer literals.
    Variant(std::int32_t value);

    static Variant Null();
    static Variant SInt8(std::int8_t value);
    static Variant UInt8(std::uint8_t value);
    static Variant SInt16(std::int16_t value);
    static Variant UInt16(std::uint16_t value);
    static Variant SInt32(std::int32_t value);
    static Variant UInt32(std::uint32_t value);
    /// Kept as its decimal text, typed SInt64.
    static Variant SInt64(std::int64_t value);
    /// Kept as its decimal text, typed UInt64.
    static Variant UInt64(std::uint64_t value);
    static Variant Real32(float value);
    static Variant Real64(double value);
    static Variant Char16(char16_t value);
    /// A CIM date-time text ("20210730025715.006743-000"), typed DateTime.
    static Variant DateTime(std::string text);
    /// An object path, typed Reference.
    static Variant Reference(std::string path);
    /// An embedded object; a null pointer gives Null().
    static Variant Object(ObjectPtr object);
    /// An array whose elements are of `elementType`. Elements are taken as they are.
    static Variant Array(CimType elementType, std::vector<Variant> elements);
    /// An array of strings.
    static Variant Array(std::vector<std::string> elements);
    /// A value of `type` given as text, as CIM-XML carries it ("TRUE", "42", "abc").
    /// Throws wmi::Error (type mismatch) when the text is not of that type.
    static Variant FromText(CimType type, std::string_view text);

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsNull() const { return std::holds_alternative<NullTag>(value_); }
    bool IsArray() const { return std::holds_alternative<std::vector<Variant>>(value_); }
    bool IsObject() const { return std::holds_alternative<ObjectPtr>(value_); }
    /// True for a string, date-time, reference or 64-bit integer (all held as text).
    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    /// True for the integers held as numbers (8 to 32 bits) and for Char16.
    bool IsNumber() const { return std::holds_alternative<std::int64_t>(value_); }
    bool IsReal() const { return std::holds_alternative<double>(value_); }

    /// The CIM type; for an array, the element type (see IsArray). Empty for empty and null.
    CimType Type() const { return type_; }

    /// The value as a Boolean. Throws wmi::Error (type mismatch) for anything else.
    bool AsBool() const;
    /// Any integer, including the 64-bit ones held as text, a Boolean (-1/0) or a real
    /// (truncated). Throws wmi::Error (type mismatch) otherwise or when out of range.
    std::int64_t AsInt64() const;
    /// The unsigned reading of AsInt64, and uint64 values above the signed range.
    /// Throws wmi::Error (type mismatch) for a negative value.
    std::uint64_t AsUInt64() const;
    /// A real, or any value AsInt64 or AsUInt64 reads, as a double.
    double AsDouble() const;
    /// The text of a string, date-time, reference or 64-bit integer. Throws for others.
    const std::string& AsString() const;
    /// The embedded object. Throws wmi::Error (type mismatch) for other values.
    const ObjectPtr& AsObject() const;
    /// The elements of an array. Throws wmi::Error (type mismatch) for other values.
    const std::vector<Variant>& AsArray() const;

    friend bool operator==(const Variant& a, const Variant& b);

private:
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    using Value = std::variant<std::monostate, NullTag, bool, std::int64_t, double, std::string,
                               ObjectPtr, std::vector<Variant>>;
    Variant(CimType type, Value value) : type_(type), value_(std::move(value)) {}

    CimType type_ = CimType::Empty;
    Value value_;
};

} // namespace wmi
