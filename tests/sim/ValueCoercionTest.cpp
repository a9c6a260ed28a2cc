// Values written to properties: converted between integer widths with range checks, as WMI does.
#include "sim/ValueCoercion.h"

#include "platform/wmi/Error.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using wmi::CimType;
using wmi::Variant;

struct CoercionCase {
    std::string name;
    CimType type;
    bool isArray;
    Variant value;
    Variant expected; // Empty: a type mismatch is expected
};

class CoerceValueTest : public testing::TestWithParam<CoercionCase> {};

TEST_P(CoerceValueTest, ConvertsOrRefuses) {
    const auto& c = GetParam();
    if (c.expected.IsEmpty()) {
        try {
            CoerceValue(c.type, c.isArray, c.value);
            FAIL() << "accepted";
        } catch (const wmi::Error& error) {
            EXPECT_EQ(error.Code(), wmi::kTypeMismatch);
        }
    } else {
        EXPECT_EQ(CoerceValue(c.type, c.isArray, c.value), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, CoerceValueTest,
    testing::Values(
        CoercionCase{"SInt32ToUInt16", CimType::UInt16, false, 42, Variant::UInt16(42)},
        CoercionCase{"UInt8OutOfRange", CimType::UInt8, false, 300, {}},
        CoercionCase{"NegativeToUnsigned", CimType::UInt32, false, -1, {}},
        CoercionCase{"SInt8Lowest", CimType::SInt8, false, -128, Variant::SInt8(-128)},
        CoercionCase{"SInt8BelowLowest", CimType::SInt8, false, -129, {}},
        CoercionCase{"TextToUInt64", CimType::UInt64, false, "18446744073709551615",
                     Variant::UInt64(18446744073709551615u)},
        CoercionCase{"UInt64AboveRange", CimType::UInt64, false, "18446744073709551616", {}},
        CoercionCase{"UInt64ToSInt64OutOfRange",
                     CimType::SInt64,
                     false,
                     Variant::UInt64(9223372036854775808u),
                     {}},
        CoercionCase{"SInt64Lowest", CimType::SInt64, false, "-9223372036854775808",
                     Variant::SInt64(INT64_MIN)},
        CoercionCase{"NotANumber", CimType::UInt32, false, "12a", {}},
        CoercionCase{"RealToInteger", CimType::UInt32, false, Variant::Real64(1.5), {}},
        CoercionCase{"BooleanToInteger", CimType::UInt32, false, true, {}},
        CoercionCase{"IntegerToReal", CimType::Real64, false, 3, Variant::Real64(3)},
        CoercionCase{"TextToReal", CimType::Real32, false, "2.5", Variant::Real32(2.5f)},
        CoercionCase{"Boolean", CimType::Boolean, false, false, Variant(false)},
        CoercionCase{"TextToBoolean", CimType::Boolean, false, "TRUE", {}},
        CoercionCase{"NumberToString", CimType::String, false, 5, {}},
        CoercionCase{"DateTime", CimType::DateTime, false, "20210730025715.006743-000",
                     Variant::DateTime("20210730025715.006743-000")},
        CoercionCase{"BadDateTime", CimType::DateTime, false, "2021-07-30", {}},
        CoercionCase{"Reference", CimType::Reference, false, R"(Msvm_ConcreteJob.InstanceID="1")",
                     Variant::Reference(R"(Msvm_ConcreteJob.InstanceID="1")")},
        CoercionCase{"BadReference", CimType::Reference, false, "not a path", {}},
        CoercionCase{"Char16FromText", CimType::Char16, false, "x", Variant::Char16(u'x')},
        CoercionCase{"EmptyIsNull", CimType::UInt16, false, Variant(), Variant::Null()},
        CoercionCase{"ArrayForScalar", CimType::String, false, Variant::Array({"a"}), {}},
        CoercionCase{"ScalarForArray", CimType::String, true, "a", {}},
        CoercionCase{"ArrayElementsConverted", CimType::UInt16, true,
                     Variant::Array(CimType::SInt32, {Variant(2), Variant(3)}),
                     Variant::Array(CimType::UInt16, {Variant::UInt16(2), Variant::UInt16(3)})},
        CoercionCase{"ArrayElementOutOfRange",
                     CimType::UInt8,
                     true,
                     Variant::Array(CimType::SInt32, {Variant(2), Variant(256)}),
                     {}}),
    [](const auto& row) { return row.param.name; });

} // namespace
} // namespace sim
