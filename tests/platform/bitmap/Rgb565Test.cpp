// Tests of the conversions between colours and 5-6-5 values.
#include "platform/bitmap/Rgb565.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ColourCase {
    const char* name;
    bitmap::Rgb colour;
    std::uint16_t value;
};

class Rgb565Test : public testing::TestWithParam<ColourCase> {};

TEST_P(Rgb565Test, ConvertsBothWays) {
    EXPECT_EQ(bitmap::ToRgb565(GetParam().colour), GetParam().value);
    EXPECT_EQ(bitmap::FromRgb565(GetParam().value), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Colours, Rgb565Test,
                         testing::Values(ColourCase{"Black", {0, 0, 0}, 0x0000},
                                         ColourCase{"White", {255, 255, 255}, 0xFFFF},
                                         ColourCase{"Red", {255, 0, 0}, 0xF800},
                                         ColourCase{"Green", {0, 255, 0}, 0x07E0},
                                         ColourCase{"Blue", {0, 0, 255}, 0x001F},
                                         ColourCase{"NearestToGray128", {132, 130, 132}, 0x8410}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Rgb565, KeepsTheHighBitsOfEachChannel) {
    EXPECT_EQ(bitmap::ToRgb565({128, 128, 128}), 0x8410);
    EXPECT_EQ(bitmap::ToRgb565({0x07, 0x03, 0x07}), 0x0000);
    EXPECT_EQ(bitmap::ToRgb565({0x08, 0x04, 0x08}), 0x0821);
}

TEST(Rgb565, EveryValueSurvivesTheWayThroughAColour) {
    int changed = 0;
    for (unsigned value = 0; value <= 0xFFFF; ++value) {
        const auto original = static_cast<std::uint16_t>(value);
        changed += bitmap::ToRgb565(bitmap::FromRgb565(original)) == original ? 0 : 1;
    }
    EXPECT_EQ(changed, 0);
}

} // namespace
