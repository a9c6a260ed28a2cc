#include "platform/wmi/ValueToText.h"

#include "platform/wmi/Error.h"
#include "platform/wmi/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>
#include <memory>
#include <ostream>
#include <string>

namespace {

// An embedded object that only knows its CIM-XML text.
class TextOnlyObject : public wmi::Object {
public:
    explicit TextOnlyObject(std::string text) : text_(std::move(text)) {}

    std::string GetText_(int format) const override {
        return format == wmi::kTextFormatCimDtd20 ? text_ : std::string();
    }

    wmi::Variant Get(std::string_view) const override { Refuse(); }
    void Set(std::string_view, const wmi::Variant&) override { Refuse(); }
    std::vector<wmi::Property> Properties_() const override { Refuse(); }
    wmi::ObjectPath Path_() const override { Refuse(); }
    std::vector<std::string> Methods_() const override { Refuse(); }
    wmi::ObjectPtr InParameters(std::string_view) const override { Refuse(); }
    wmi::ObjectPtr ExecMethod_(std::string_view, const wmi::ObjectPtr&) override { Refuse(); }
    wmi::ObjectPtr SpawnInstance_() const override { Refuse(); }
    wmi::ObjectPtr Clone_() const override { Refuse(); }
    wmi::ObjectPath Put_() override { Refuse(); }
    void Delete_() override { Refuse(); }
    wmi::ObjectSet Associators_(const wmi::AssociatorFilter&) const override { Refuse(); }
    wmi::ObjectSet References_(const wmi::ReferenceFilter&) const override { Refuse(); }

private:
    [[noreturn]] static void Refuse() { throw wmi::Error(wmi::kNotSupported); }

    std::string text_;
};

const std::string kInstanceText =
    R"(<INSTANCE CLASSNAME="Msvm_VirtualHardDiskInfo"><PROPERTY NAME="Type" TYPE="uint16">)"
    R"(<VALUE>3</VALUE></PROPERTY></INSTANCE>)";

struct TextCase {
    std::string name;
    wmi::Variant value;
    std::string text;
};

void PrintTo(const TextCase& row, std::ostream* out) {
    *out << row.name;
}

class ValueToTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ValueToTextTest, GivesTheScriptingText) {
    EXPECT_EQ(wmi::ValueToText(GetParam().value), GetParam().text);
}

using wmi::Variant;
using Limits8 = std::numeric_limits<std::int8_t>;
using Limits16 = std::numeric_limits<std::int16_t>;
using Limits32 = std::numeric_limits<std::int32_t>;
using Limits64 = std::numeric_limits<std::int64_t>;

INSTANTIATE_TEST_SUITE_P(
    Scalars, ValueToTextTest,
    testing::Values(
        TextCase{"Null", Variant::Null(), "NULL"}, TextCase{"Empty", Variant(), ""},
        TextCase{"True", Variant(true), "True"}, TextCase{"False", Variant(false), "False"},
        TextCase{"SInt8Lowest", Variant::SInt8(Limits8::min()), "-128"},
        TextCase{"SInt8Highest", Variant::SInt8(Limits8::max()), "127"},
        TextCase{"UInt8Highest", Variant::UInt8(255), "255"},
        TextCase{"SInt16Lowest", Variant::SInt16(Limits16::min()), "-32768"},
        TextCase{"UInt16Highest", Variant::UInt16(65535), "65535"},
        TextCase{"PlainInteger", Variant(42), "42"}, TextCase{"Zero", Variant::UInt32(0), "0"},
        TextCase{"SInt32Lowest", Variant::SInt32(Limits32::min()), "-2147483648"},
        TextCase{"UInt32Highest", Variant::UInt32(4294967295u), "4294967295"},
        TextCase{"SInt64Lowest", Variant::SInt64(Limits64::min()), "-9223372036854775808"},
        TextCase{"SInt64Highest", Variant::SInt64(Limits64::max()), "9223372036854775807"},
        TextCase{"UInt64AboveSignedRange", Variant::UInt64(9223372036854775808u),
                 "9223372036854775808"},
        TextCase{"UInt64Highest", Variant::UInt64(18446744073709551615u), "18446744073709551615"},
        TextCase{"Real64", Variant::Real64(2.5), "2.5"},
        TextCase{"Real64Tenth", Variant::Real64(0.1), "0.1"},
        TextCase{"Real64Third", Variant::Real64(1.0 / 3), "0.3333333333333333"},
        TextCase{"Real64Negative", Variant::Real64(-1234.5), "-1234.5"},
        TextCase{"Real64Whole", Variant::Real64(3), "3"},
        TextCase{"Real64Large", Variant::Real64(1e20), "1e+20"},
        TextCase{"Real32Tenth", Variant::Real32(0.1f), "0.1"},
        TextCase{"Real32Whole", Variant::Real32(16777216.0f), "16777216"},
        TextCase{"Char16Ascii", Variant::Char16(u'A'), "A"},
        TextCase{"Char16TwoBytes", Variant::Char16(u'\u00E9'), "\xC3\xA9"},
        TextCase{"Char16ThreeBytes", Variant::Char16(u'\u20AC'), "\xE2\x82\xAC"},
        TextCase{"Char16LoneSurrogate", Variant::Char16(u'\xD800'), "\xEF\xBF\xBD"},
        TextCase{"String", Variant("Virtual Machine"), "Virtual Machine"},
        TextCase{"EmptyString", Variant(""), ""}, TextCase{"StringWithBar", Variant("a|b"), "a|b"},
        TextCase{"DateTime", Variant::DateTime("20210730025715.006743-000"),
                 "20210730025715.006743-000"},
        TextCase{
            "Reference",
            Variant::Reference(R"(\\HOST\root\virtualization\v2:Msvm_ConcreteJob.InstanceID="1")"),
            R"(\\HOST\root\virtualization\v2:Msvm_ConcreteJob.InstanceID="1")"},
        TextCase{"Object", Variant::Object(std::make_shared<TextOnlyObject>(kInstanceText)),
                 kInstanceText},
        TextCase{"NullObject", Variant::Object(nullptr), "NULL"}),
    [](const auto& row) { return row.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Arrays, ValueToTextTest,
    testing::Values(
        TextCase{"Strings", Variant::Array({"a", "b"}), "a|b"},
        TextCase{"EmptyArray", Variant::Array(wmi::CimType::UInt16, {}), ""},
        TextCase{"OneElement",
                 Variant::Array({R"(\\HOST\root\cimv2:Win32_DiskDrive.DeviceID="0")"}),
                 R"(\\HOST\root\cimv2:Win32_DiskDrive.DeviceID="0")"},
        TextCase{"UInt16s",
                 Variant::Array(wmi::CimType::UInt16, {Variant::UInt16(2), Variant::UInt16(32768)}),
                 "2|32768"},
        TextCase{"UInt64s",
                 Variant::Array(wmi::CimType::UInt64,
                                {Variant::UInt64(0), Variant::UInt64(18446744073709551615u)}),
                 "0|18446744073709551615"},
        TextCase{"Booleans", Variant::Array(wmi::CimType::Boolean, {Variant(true), Variant(false)}),
                 "True|False"},
        TextCase{"EmptyStrings", Variant::Array({"", ""}), "|"},
        TextCase{"NullElement", Variant::Array(wmi::CimType::String, {Variant::Null(), "x"}),
                 "NULL|x"},
        TextCase{"Objects",
                 Variant::Array(wmi::CimType::Object,
                                {Variant::Object(std::make_shared<TextOnlyObject>("<A/>")),
                                 Variant::Object(std::make_shared<TextOnlyObject>("<B/>"))}),
                 "<A/>|<B/>"}),
    [](const auto& row) { return row.param.name; });

TEST(ValueToText, RealsReadBackTheSame) {
    for (double value :
         {0.1, 1.0 / 3, 2.0 / 3, 1e-300, 123456789.123456789, std::numeric_limits<double>::max(),
          std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(), -5e-324}) {
        const auto text = wmi::ValueToText(Variant::Real64(value));
        EXPECT_EQ(Variant::FromText(wmi::CimType::Real64, text).AsDouble(), value) << text;
    }
    for (float value : {0.1f, 1.0f / 3, 3.4028235e38f, 1.17549435e-38f, 1e-45f}) {
        const auto text = wmi::ValueToText(Variant::Real32(value));
        EXPECT_EQ(Variant::FromText(wmi::CimType::Real32, text), Variant::Real32(value)) << text;
    }
}

// A user locale with a decimal comma must not leak into the texts the system keeps.
class CommaDecimalPoint : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(ValueToText, RealsUseADotWhateverTheLocale) {
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
    const auto real64 = wmi::ValueToText(Variant::Real64(1234.5));
    const auto real32 = wmi::ValueToText(Variant::Real32(0.25f));
    const auto integer = wmi::ValueToText(Variant::UInt32(1234567));
    std::locale::global(previous);
    EXPECT_EQ(real64, "1234.5");
    EXPECT_EQ(real32, "0.25");
    EXPECT_EQ(integer, "1234567");
}

} // namespace
