#include "model/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct NumberCase {
    std::string text;
    std::optional<std::int64_t> int32;
    std::optional<std::int64_t> int64;
};

// Texts as they arrive from WMI value texts, switches and registry values.
const std::vector<NumberCase> kCases = {
    {"42", 42, 42},
    {"0", 0, 0},
    {"-7", -7, -7},
    {"+3", 3, 3},
    {"  15", 15, 15},
    {"  -7", -7, -7},
    {"007", 7, 7},
    {"2147483647", 2147483647, 2147483647},
    {"-2147483648", -2147483647 - 1, -2147483647 - 1},
    {"2147483648", std::nullopt, 2147483648},
    {"-2147483649", std::nullopt, -2147483649},
    {"9223372036854775807", std::nullopt, INT64_MAX},
    {"-9223372036854775808", std::nullopt, INT64_MIN},
    {"9223372036854775808", std::nullopt, std::nullopt},
    {"18446744073709551615", std::nullopt, std::nullopt},
    {"", std::nullopt, std::nullopt},
    {"   ", std::nullopt, std::nullopt},
    {"NULL", std::nullopt, std::nullopt},
    {"True", std::nullopt, std::nullopt},
    {"4 ", std::nullopt, std::nullopt},
    {"\t4", std::nullopt, std::nullopt},
    {"1.5", std::nullopt, std::nullopt},
    {"1e3", std::nullopt, std::nullopt},
    {"0x1F", std::nullopt, std::nullopt},
    {"$1F", std::nullopt, std::nullopt},
    {"-", std::nullopt, std::nullopt},
    {"+", std::nullopt, std::nullopt},
    {"+-5", std::nullopt, std::nullopt},
    {"--5", std::nullopt, std::nullopt},
    {"- 5", std::nullopt, std::nullopt},
    {"12|34", std::nullopt, std::nullopt},
    {std::string("5\0", 2), std::nullopt, std::nullopt},
    {"\xD9\xA5", std::nullopt, std::nullopt},
};

TEST(Numbers, ReadsDecimalTextWithinRange) {
    for (const NumberCase& row : kCases) {
        const std::optional<std::int32_t> int32 = model::TryStrToInt(row.text);
        EXPECT_EQ(int32 ? std::optional<std::int64_t>(*int32) : std::nullopt, row.int32)
            << '"' << row.text << '"';
        EXPECT_EQ(model::TryStrToInt64(row.text), row.int64) << '"' << row.text << '"';
    }
}

TEST(Numbers, DefaultsStandInForNoNumber) {
    EXPECT_EQ(model::StrToIntDef("NULL", 0), 0);
    EXPECT_EQ(model::StrToIntDef("abc", -1), -1);
    EXPECT_EQ(model::StrToIntDef("2179", 1), 2179);
    EXPECT_EQ(model::StrToIntDef("4294967295", 20000), 20000);
    EXPECT_EQ(model::StrToInt64Def("4294967295", 0), 4294967295);
    EXPECT_EQ(model::StrToInt64Def("x", -1), -1);
}

} // namespace
