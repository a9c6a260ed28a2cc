// Tests of the 16-bit 5-6-5 bitmap: sizes, row bytes, pixels and filling.
#include "platform/bitmap/Bitmap565.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Copies thumbnail data into the bitmap the way the provider lays it out: rows from the top,
// two bytes per pixel, low byte first, no padding.
void CopyRows(const std::vector<std::uint8_t>& data, bitmap::Bitmap565& target) {
    auto source = data.begin();
    for (int y = 0; y < target.Height(); ++y) {
        const auto row = target.Row(y);
        std::copy(source, source + static_cast<std::ptrdiff_t>(row.size()), row.begin());
        source += static_cast<std::ptrdiff_t>(row.size());
    }
}

TEST(Bitmap565, FillsWithGray128) {
    bitmap::Bitmap565 thumb(80, 60);
    thumb.Fill({128, 128, 128});
    int others = 0;
    for (int y = 0; y < thumb.Height(); ++y) {
        for (int x = 0; x < thumb.Width(); ++x) {
            others += thumb.Pixel(x, y) == 0x8410 ? 0 : 1;
        }
    }
    EXPECT_EQ(others, 0);
    EXPECT_EQ(thumb.Row(59)[0], 0x10);
    EXPECT_EQ(thumb.Row(59)[1], 0x84);
    EXPECT_EQ(thumb.PixelRgb(79, 59), bitmap::FromRgb565(bitmap::ToRgb565({128, 128, 128})));
}

struct BytePairCase {
    const char* name;
    std::uint8_t low;
    std::uint8_t high;
    bitmap::Rgb colour;
};

class BytePairTest : public testing::TestWithParam<BytePairCase> {};

TEST_P(BytePairTest, GivesAPureColour) {
    bitmap::Bitmap565 thumb(2, 1);
    thumb.Row(0)[2] = GetParam().low;
    thumb.Row(0)[3] = GetParam().high;
    EXPECT_EQ(thumb.PixelRgb(1, 0), GetParam().colour);
    EXPECT_EQ(thumb.PixelRgb(0, 0), (bitmap::Rgb{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Bitmap565, BytePairTest,
                         testing::Values(BytePairCase{"Red", 0x00, 0xF8, {255, 0, 0}},
                                         BytePairCase{"Green", 0xE0, 0x07, {0, 255, 0}},
                                         BytePairCase{"Blue", 0x1F, 0x00, {0, 0, 255}}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Bitmap565, RowsFollowEachOtherWithoutPadding) {
    std::vector<std::uint8_t> data(80 * 60 * 2);
    for (std::size_t index = 0; index < data.size(); ++index) {
        data[index] = static_cast<std::uint8_t>(index % 251);
    }
    bitmap::Bitmap565 thumb(80, 60);
    CopyRows(data, thumb);

    // Byte 160 is the low byte of the second row's first pixel.
    EXPECT_EQ(thumb.Pixel(0, 1), data[160] | (data[161] << 8));
    EXPECT_EQ(thumb.Pixel(79, 0), data[158] | (data[159] << 8));
    EXPECT_EQ(thumb.Pixel(79, 59), data[9598] | (data[9599] << 8));
    thumb.SetPixel(3, 2, 0xF800);
    EXPECT_EQ(thumb.Row(2)[6], 0x00);
    EXPECT_EQ(thumb.Row(2)[7], 0xF8);
}

struct SizeCase {
    int width;
    int height;
};

class ThumbnailSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSizeTest, ResizesToABlackBitmap) {
    bitmap::Bitmap565 thumb(4, 4);
    thumb.Fill({255, 255, 255});
    thumb.SetSize(GetParam().width, GetParam().height);
    EXPECT_EQ(thumb.Width(), GetParam().width);
    EXPECT_EQ(thumb.Height(), GetParam().height);
    EXPECT_EQ(thumb.Row(GetParam().height - 1).size(), std::size_t(GetParam().width) * 2);
    EXPECT_EQ(thumb.Pixel(GetParam().width - 1, GetParam().height - 1), 0);
    EXPECT_EQ(thumb, bitmap::Bitmap565(GetParam().width, GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Bitmap565, ThumbnailSizeTest,
                         testing::Values(SizeCase{80, 60}, SizeCase{160, 120}, SizeCase{320, 240}),
                         [](const auto& row) {
                             return std::to_string(row.param.width) + "x" +
                                    std::to_string(row.param.height);
                         });

TEST(Bitmap565, RefusesBadSizesAndPositions) {
    EXPECT_THROW(bitmap::Bitmap565(-1, 60), std::invalid_argument);
    EXPECT_THROW(bitmap::Bitmap565(80, -60), std::invalid_argument);

    bitmap::Bitmap565 thumb(80, 60);
    EXPECT_THROW(thumb.Pixel(80, 0), std::out_of_range);
    EXPECT_THROW(thumb.Pixel(0, 60), std::out_of_range);
    EXPECT_THROW(thumb.Pixel(-1, 0), std::out_of_range);
    EXPECT_THROW(thumb.SetPixel(0, -1, 0), std::out_of_range);
    EXPECT_THROW(thumb.Row(60), std::out_of_range);

    const bitmap::Bitmap565 empty;
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
    EXPECT_THROW(empty.Row(0), std::out_of_range);
    EXPECT_THROW(empty.Pixel(0, 0), std::out_of_range);

    // A row without pixels still exists: 0 x 3 has three empty rows.
    const bitmap::Bitmap565 narrow(0, 3);
    EXPECT_TRUE(narrow.Row(2).empty());
}

} // namespace
