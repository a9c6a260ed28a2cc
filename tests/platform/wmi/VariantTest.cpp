#include "platform/wmi/Variant.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/ValueToText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace wmi {

// Failure messages show a value as its type number and text.
void PrintTo(const Variant& value, std::ostream* out) {
    *out << static_cast<int>(value.Type()) << ":\"" << ValueToText(value) << '"';
}

} // namespace wmi

namespace {

using wmi::CimType;
using wmi::Variant;

void ExpectTypeMismatch(const auto& call) {
    try {
        call();
        ADD_FAILURE() << "no error thrown";
    } catch (const wmi::Error& error) {
        EXPECT_EQ(error.Code(), wmi::kTypeMismatch);
        EXPECT_STREQ(error.what(), "Type mismatch ");
    }
}

struct FromTextCase {
    std::string name;
    CimType type;
    std::string text;
    Variant value;
};

void PrintTo(const FromTextCase& row, std::ostream* out) {
    *out << row.name;
}

class VariantFromTextTest : public testing::TestWithParam<FromTextCase> {};

TEST_P(VariantFromTextTest, ReadsTheCimXmlText) {
    const Variant value = Variant::FromText(GetParam().type, GetParam().text);
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(value.Type(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(
    Values, VariantFromTextTest,
    testing::Values(
        FromTextCase{"BooleanUpper", CimType::Boolean, "TRUE", Variant(true)},
        FromTextCase{"BooleanLower", CimType::Boolean, "false", Variant(false)},
        FromTextCase{"SInt8Lowest", CimType::SInt8, "-128", Variant::SInt8(-128)},
        FromTextCase{"UInt8Highest", CimType::UInt8, "255", Variant::UInt8(255)},
        FromTextCase{"SInt16Lowest", CimType::SInt16, "-32768", Variant::SInt16(-32768)},
        FromTextCase{"UInt16Highest", CimType::UInt16, "65535", Variant::UInt16(65535)},
        FromTextCase{"SInt32Lowest", CimType::SInt32, "-2147483648",
                     Variant::SInt32(std::numeric_limits<std::int32_t>::min())},
        FromTextCase{"UInt32Highest", CimType::UInt32, "4294967295", Variant::UInt32(4294967295u)},
        FromTextCase{"SInt64Lowest", CimType::SInt64, "-9223372036854775808",
                     Variant::SInt64(std::numeric_limits<std::int64_t>::min())},
        FromTextCase{"UInt64Highest", CimType::UInt64, "18446744073709551615",
                     Variant::UInt64(18446744073709551615u)},
        FromTextCase{"UInt64LeadingZeros", CimType::UInt64, "0512", Variant::UInt64(512)},
        FromTextCase{"Real64", CimType::Real64, "2.5", Variant::Real64(2.5)},
        FromTextCase{"Real64Exponent", CimType::Real64, "-1.5E-3", Variant::Real64(-0.0015)},
        FromTextCase{"Real32", CimType::Real32, "0.1", Variant::Real32(0.1f)},
        FromTextCase{"String", CimType::String, "Msvm_ComputerSystem",
                     Variant("Msvm_ComputerSystem")},
        FromTextCase{"EmptyString", CimType::String, "", Variant("")},
        FromTextCase{"Char16", CimType::Char16, "A", Variant::Char16(u'A')},
        FromTextCase{"Char16ThreeBytes", CimType::Char16, "\xE2\x82\xAC",
                     Variant::Char16(u'\u20AC')},
        FromTextCase{"DateTime", CimType::DateTime, "20210730025715.006743-000",
                     Variant::DateTime("20210730025715.006743-000")},
        FromTextCase{"Interval", CimType::DateTime, "00000000000500.000000:000",
                     Variant::DateTime("00000000000500.000000:000")},
        FromTextCase{"Reference", CimType::Reference,
                     R"(\\HOST\root\virtualization\v2:Msvm_ConcreteJob.InstanceID="1")",
                     Variant::Reference(
                         R"(\\HOST\root\virtualization\v2:Msvm_ConcreteJob.InstanceID="1")")}),
    [](const auto& row) { return row.param.name; });

struct RefusalCase {
    std::string name;
    CimType type;
    std::string text;
};

void PrintTo(const RefusalCase& row, std::ostream* out) {
    *out << row.name;
}

class VariantFromTextRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(VariantFromTextRefusalTest, ThrowsTypeMismatch) {
    ExpectTypeMismatch([] { Variant::FromText(GetParam().type, GetParam().text); });
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, VariantFromTextRefusalTest,
    testing::Values(RefusalCase{"BooleanMixedCase", CimType::Boolean, "True"},
                    RefusalCase{"BooleanDigit", CimType::Boolean, "1"},
                    RefusalCase{"BooleanEmpty", CimType::Boolean, ""},
                    RefusalCase{"SInt8AboveRange", CimType::SInt8, "128"},
                    RefusalCase{"SInt8BelowRange", CimType::SInt8, "-129"},
                    RefusalCase{"UInt8AboveRange", CimType::UInt8, "256"},
                    RefusalCase{"UInt8Negative", CimType::UInt8, "-1"},
                    RefusalCase{"SInt16AboveRange", CimType::SInt16, "32768"},
                    RefusalCase{"UInt16AboveRange", CimType::UInt16, "65536"},
                    RefusalCase{"SInt32AboveRange", CimType::SInt32, "2147483648"},
                    RefusalCase{"UInt32AboveRange", CimType::UInt32, "4294967296"},
                    RefusalCase{"UInt32Negative", CimType::UInt32, "-1"},
                    RefusalCase{"SInt64AboveRange", CimType::SInt64, "9223372036854775808"},
                    RefusalCase{"UInt64AboveRange", CimType::UInt64, "18446744073709551616"},
                    RefusalCase{"UInt64Negative", CimType::UInt64, "-1"},
                    RefusalCase{"IntegerEmpty", CimType::UInt16, ""},
                    RefusalCase{"IntegerLeadingBlank", CimType::UInt16, " 1"},
                    RefusalCase{"IntegerTrailingBlank", CimType::UInt16, "1 "},
                    RefusalCase{"IntegerPlusSign", CimType::SInt32, "+1"},
                    RefusalCase{"IntegerHex", CimType::UInt32, "0x10"},
                    RefusalCase{"IntegerFraction", CimType::UInt32, "1.5"},
                    RefusalCase{"IntegerWord", CimType::UInt64, "NULL"},
                    RefusalCase{"RealEmpty", CimType::Real64, ""},
                    RefusalCase{"RealDecimalComma", CimType::Real64, "1,5"},
                    RefusalCase{"RealTrailingText", CimType::Real64, "1.5x"},
                    RefusalCase{"Real32AboveRange", CimType::Real32, "1e39"},
                    RefusalCase{"Char16Empty", CimType::Char16, ""},
                    RefusalCase{"Char16TwoCharacters", CimType::Char16, "AB"},
                    RefusalCase{"Char16OutsideBasicPlane", CimType::Char16, "\xF0\x9F\x98\x80"},
                    RefusalCase{"Char16Truncated", CimType::Char16, "\xE2\x82"},
                    RefusalCase{"Char16Overlong", CimType::Char16, "\xC0\x80"},
                    RefusalCase{"Char16Surrogate", CimType::Char16, "\xED\xA0\x80"},
                    RefusalCase{"DateTimeIsoText", CimType::DateTime, "2021-07-30T02:57:15"},
                    RefusalCase{"DateTimeMonth13", CimType::DateTime, "20211330025715.006743-000"},
                    RefusalCase{"EmptyType", CimType::Empty, "x"},
                    RefusalCase{"EmbeddedObject", CimType::Object, "<INSTANCE CLASSNAME=\"A\"/>"}),
    [](const auto& row) { return row.param.name; });

TEST(Variant, KindsAndTypes) {
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant::Null().Type(), CimType::Empty);
    EXPECT_EQ(Variant(7).Type(), CimType::SInt32);
    EXPECT_TRUE(Variant::Char16(u'A').IsNumber());

    const Variant big = Variant::UInt64(18446744073709551615u);
    EXPECT_TRUE(big.IsText());
    EXPECT_EQ(big.Type(), CimType::UInt64);
    EXPECT_EQ(big.AsString(), "18446744073709551615");

    const Variant array = Variant::Array(CimType::UInt16, {Variant::UInt16(2)});
    EXPECT_TRUE(array.IsArray());
    EXPECT_EQ(array.Type(), CimType::UInt16);
    EXPECT_EQ(array.AsArray().at(0), Variant::UInt16(2));

    EXPECT_EQ(Variant(static_cast<const char*>(nullptr)), Variant(""));
    EXPECT_TRUE(Variant::Object(nullptr).IsNull());
}

TEST(Variant, NumbersConvertWithinRange) {
    EXPECT_EQ(Variant(true).AsInt64(), -1);
    EXPECT_EQ(Variant(false).AsInt64(), 0);
    EXPECT_EQ(Variant::UInt32(4294967295u).AsInt64(), 4294967295);
    EXPECT_EQ(Variant::SInt64(-5).AsInt64(), -5);
    EXPECT_EQ(Variant::UInt64(9223372036854775807u).AsInt64(), 9223372036854775807);
    EXPECT_EQ(Variant::UInt64(18446744073709551615u).AsUInt64(), 18446744073709551615u);
    EXPECT_EQ(Variant::Char16(u'A').AsInt64(), 65);
    EXPECT_EQ(Variant::Real64(2.9).AsInt64(), 2);
    EXPECT_EQ(Variant::Real64(-2.9).AsInt64(), -2);
    EXPECT_EQ(Variant::Real64(1e19).AsUInt64(), 10000000000000000000u);
    EXPECT_EQ(Variant::Real64(-0x1p63).AsInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Variant::UInt64(18446744073709551615u).AsDouble(), 0x1p64);
    EXPECT_EQ(Variant::SInt16(-3).AsDouble(), -3.0);
    EXPECT_EQ(Variant::Real32(0.5f).AsDouble(), 0.5);
}

TEST(Variant, AccessorsRefuseOtherKinds) {
    ExpectTypeMismatch([] { Variant(1).AsBool(); });
    ExpectTypeMismatch([] { Variant("True").AsBool(); });
    ExpectTypeMismatch([] { Variant("42").AsInt64(); });
    ExpectTypeMismatch([] { Variant::DateTime("20210730025715.006743-000").AsInt64(); });
    ExpectTypeMismatch([] { Variant::Null().AsInt64(); });
    ExpectTypeMismatch([] { Variant().AsDouble(); });
    ExpectTypeMismatch([] { Variant::Array({"1"}).AsInt64(); });
    ExpectTypeMismatch([] { Variant(1).AsString(); });
    ExpectTypeMismatch([] { Variant::Null().AsString(); });
    ExpectTypeMismatch([] { Variant("x").AsObject(); });
    ExpectTypeMismatch([] { Variant("x").AsArray(); });
}

TEST(Variant, AccessorsRefuseValuesOutOfRange) {
    ExpectTypeMismatch([] { Variant::UInt64(9223372036854775808u).AsInt64(); });
    ExpectTypeMismatch([] { Variant::SInt32(-1).AsUInt64(); });
    ExpectTypeMismatch([] { Variant(true).AsUInt64(); });
    ExpectTypeMismatch([] { Variant::Real64(0x1p63).AsInt64(); });
    ExpectTypeMismatch([] { Variant::Real64(0x1p64).AsUInt64(); });
    ExpectTypeMismatch([] { Variant::Real64(-1.0).AsUInt64(); });
    ExpectTypeMismatch([] { Variant::Real64(std::nan("")).AsInt64(); });
}

TEST(Variant, EqualityComparesTypeAndValue) {
    EXPECT_EQ(Variant(5), Variant::SInt32(5));
    EXPECT_NE(Variant::SInt32(5), Variant::UInt32(5));
    EXPECT_NE(Variant::SInt64(5), Variant("5"));
    EXPECT_NE(Variant::DateTime("20210730025715.006743-000"), Variant("20210730025715.006743-000"));
    EXPECT_NE(Variant::Real32(0.5f), Variant::Real64(0.5));
    EXPECT_NE(Variant::Char16(u'A'), Variant::UInt16(65));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant::Null(), Variant());
    EXPECT_NE(Variant(false), Variant::Null());
    EXPECT_EQ(Variant::Array({"a", "b"}), Variant::Array(CimType::String, {"a", "b"}));
    EXPECT_NE(Variant::Array({"a", "b"}), Variant::Array({"b", "a"}));
    EXPECT_NE(Variant::Array(CimType::UInt16, {}), Variant::Array(CimType::UInt32, {}));
    EXPECT_NE(Variant::Array({"a"}), Variant("a"));
}

} // namespace
