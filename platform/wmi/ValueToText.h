// The text form of WMI values that the system keeps and compares.
#pragma once

#include "platform/wmi/Variant.h"

#include <string>

namespace wmi {

/// The text of a WMI value, as the system keeps property values:
///   Null                        => "NULL"
///   empty                       => ""
///   true / false                => "True" / "False"
///   UInt16 42, SInt32 -7        => "42", "-7"
///   UInt64 "18446744073709551615" => "18446744073709551615"
///   Real64 2.5                  => "2.5"
///   string, date-time, reference => the text itself
///   Array {"a", "b"}            => "a|b"   (an empty array gives "")
///   embedded object             => its CIM-XML text (GetText_(1))
std::string ValueToText(const Variant& value);

} // namespace wmi
