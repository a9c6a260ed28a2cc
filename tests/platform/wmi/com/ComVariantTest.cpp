// WMI values through the VARIANTs WMI takes and gives, and the values refused on the way in.
#include "platform/wmi/com/ComVariant.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/ValueToText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RoundTrip {
    std::string name;
    wmi::Variant value;
    CIMTYPE type;
    VARTYPE automationType;
};

class ComVariantRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(ComVariantRoundTrip, GoesAsWmiTakesItAndComesBackUnchanged) {
    const auto& [name, value, type, automationType] = GetParam();
    wmi::com::ComVariant converted = wmi::com::ToComVariant(value, type);
    EXPECT_EQ(converted.Get()->vt, automationType);
    EXPECT_EQ(wmi::com::FromComVariant(*converted.Get(), type, nullptr), value)
        << wmi::ValueToText(value);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ComVariantRoundTrip,
    testing::Values(
        RoundTrip{"Text", wmi::Variant("Käse ☕ 𝄞"), CIM_STRING, VT_BSTR},
        RoundTrip{"EmptyText", wmi::Variant(""), CIM_STRING, VT_BSTR},
        RoundTrip{"True", wmi::Variant(true), CIM_BOOLEAN, VT_BOOL},
        RoundTrip{"SInt8", wmi::Variant::SInt8(-128), CIM_SINT8, VT_I2},
        RoundTrip{"UInt8", wmi::Variant::UInt8(255), CIM_UINT8, VT_UI1},
        RoundTrip{"SInt16", wmi::Variant::SInt16(-32768), CIM_SINT16, VT_I2},
        RoundTrip{"UInt16", wmi::Variant::UInt16(65535), CIM_UINT16, VT_I4},
        RoundTrip{"SInt32", wmi::Variant::SInt32(-2147483647 - 1), CIM_SINT32, VT_I4},
        RoundTrip{"UInt32", wmi::Variant::UInt32(4294967295u), CIM_UINT32, VT_I4},
        RoundTrip{"SInt64", wmi::Variant::SInt64(-9223372036854775807 - 1), CIM_SINT64, VT_BSTR},
        RoundTrip{"UInt64", wmi::Variant::UInt64(18446744073709551615u), CIM_UINT64, VT_BSTR},
        RoundTrip{"Real32", wmi::Variant::Real32(0.5f), CIM_REAL32, VT_R4},
        RoundTrip{"Real64", wmi::Variant::Real64(-2.25), CIM_REAL64, VT_R8},
        RoundTrip{"Char16", wmi::Variant::Char16(u'€'), CIM_CHAR16, VT_I2},
        RoundTrip{"DateTime", wmi::Variant::DateTime("20210730025715.006743-000"), CIM_DATETIME,
                  VT_BSTR},
        RoundTrip{"Reference", wmi::Variant::Reference("Msvm_ComputerSystem.Name=\"x\""),
                  CIM_REFERENCE, VT_BSTR},
        RoundTrip{"Null", wmi::Variant::Null(), CIM_STRING, VT_NULL},
        RoundTrip{"TextArray", wmi::Variant::Array({"a", "b|c", ""}), CIM_STRING | CIM_FLAG_ARRAY,
                  VT_ARRAY | VT_BSTR},
        RoundTrip{"EmptyArray", wmi::Variant::Array(wmi::CimType::UInt16, {}),
                  CIM_UINT16 | CIM_FLAG_ARRAY, VT_ARRAY | VT_I4},
        RoundTrip{"UInt64Array",
                  wmi::Variant::Array(wmi::CimType::UInt64,
                                      {wmi::Variant::UInt64(1), wmi::Variant::UInt64(2)}),
                  CIM_UINT64 | CIM_FLAG_ARRAY, VT_ARRAY | VT_BSTR}),
    [](const auto& row) { return row.param.name; });

TEST(ComVariant, ConvertsPlainNumbersToThePropertysType) {
    // A plain integer literal is an SInt32; it goes as whatever type the property has.
    const wmi::com::ComVariant toUInt16 = wmi::com::ToComVariant(wmi::Variant(42), CIM_UINT16);
    EXPECT_EQ(toUInt16.Get()->vt, VT_I4);
    EXPECT_EQ(toUInt16.Get()->lVal, 42);
    const wmi::com::ComVariant toUInt64 = wmi::com::ToComVariant(wmi::Variant(42), CIM_UINT64);
    ASSERT_EQ(toUInt64.Get()->vt, VT_BSTR);
    EXPECT_STREQ(toUInt64.Get()->bstrVal, L"42");
    // WMI carries both 32-bit integer types as VT_I4: a uint32 keeps its bits.
    const wmi::com::ComVariant toSInt32 =
        wmi::com::ToComVariant(wmi::Variant::UInt32(0x80000001u), CIM_SINT32);
    EXPECT_EQ(static_cast<unsigned long>(toSInt32.Get()->lVal), 0x80000001ul);
}

TEST(ComVariant, RefusesValuesThatDoNotFit) {
    const std::pair<wmi::Variant, CIMTYPE> cases[] = {
        {wmi::Variant("12"), CIM_UINT32},
        {wmi::Variant(-1), CIM_UINT32},
        {wmi::Variant(256), CIM_UINT8},
        {wmi::Variant(70000), CIM_UINT16},
        {wmi::Variant::UInt64(4294967296u), CIM_UINT32},
        {wmi::Variant::SInt64(-1), CIM_UINT64},
        {wmi::Variant(42), CIM_STRING},
        {wmi::Variant("a"), CIM_STRING | CIM_FLAG_ARRAY},
        {wmi::Variant::Array({"a"}), CIM_STRING},
        {wmi::Variant::Array(wmi::CimType::UInt8, {wmi::Variant(300)}), CIM_UINT8 | CIM_FLAG_ARRAY},
        {wmi::Variant("not an object"), CIM_OBJECT},
    };
    for (const auto& [value, type] : cases) {
        try {
            wmi::com::ToComVariant(value, type);
            ADD_FAILURE() << wmi::ValueToText(value) << " taken as type " << type;
        } catch (const wmi::Error& error) {
            EXPECT_EQ(error.Code(), wmi::kTypeMismatch) << wmi::ValueToText(value);
        }
    }
}

TEST(ComVariant, ReadsUInt32AsWmiGivesIt) {
    VARIANT raw;
    VariantInit(&raw);
    raw.vt = VT_I4;
    raw.lVal = -1;
    EXPECT_EQ(wmi::com::FromComVariant(raw, CIM_UINT32, nullptr),
              wmi::Variant::UInt32(4294967295u));
    raw.vt = VT_EMPTY;
    EXPECT_TRUE(wmi::com::FromComVariant(raw, CIM_STRING, nullptr).IsEmpty());
}

} // namespace
