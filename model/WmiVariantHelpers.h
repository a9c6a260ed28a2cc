// WMI value helpers: the value holder, arrays for method parameters, and property lists.
#pragma once

#include "model/StringList.h"
#include "platform/wmi/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model {

/// Holds its own copy of one WMI value or object; hung on list entries and tree nodes.
struct TVariantObj {
    explicit TVariantObj(wmi::Variant value) : Variant(std::move(value)) {}
    wmi::Variant Variant;
};

/// An array for a WMI method parameter whose elements are 32-bit signed integers:
///   {0, 1, 4} => array of SInt32 0, 1, 4 (indices 0 to 2)     {} => an empty SInt32 array
wmi::Variant IntegersToVarArray(const std::vector<std::int32_t>& values);

/// An array of the given values, in order (embedded-instance texts, references, mixed values
/// as a boot order). Its element type is the elements' type when every element that is
/// neither empty nor null has the same one, else CimType::Empty (a variant array).
///   {"<INSTANCE...>"} => String array     {SInt32 1, empty} => SInt32 array
///   {SInt32 1, "a"} => Empty-typed array
wmi::Variant VariantsToVarArray(std::vector<wmi::Variant> values);

/// A property list: WMI property names in order, each with its value in a TVariantObj. The
/// list owns the values; names are looked up without regard to case. Not thread-safe.
class PropertyList {
public:
    /// Appends a property; the same name may appear again (the later entry is applied last).
    void Add(std::string name, wmi::Variant value);
    int Count() const { return list_.Count(); }
    /// The name of entry `index`; throws std::out_of_range as StringList does.
    const std::string& Names(int index) const { return list_.Strings(index); }
    /// The value of entry `index`; throws std::out_of_range as StringList does.
    const wmi::Variant& Values(int index) const;
    /// The index of the first entry named `name`, or -1.
    int IndexOf(std::string_view name) const { return list_.IndexOf(name); }

private:
    StringList list_;
};

} // namespace model
