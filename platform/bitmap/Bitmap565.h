// A 16-bit 5-6-5 bitmap: the pixel format of VM thumbnails.
#pragma once

#include "platform/bitmap/Rgb565.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bitmap {

/// A bitmap of 16-bit 5-6-5 pixels, rows from the top down, each row left to right. Each
/// pixel is stored low byte first, rows without padding. A plain value: copy it freely; it is
/// not locked, so threads that share one take turns.
class Bitmap565 {
public:
    /// An empty bitmap of 0 x 0 pixels.
    Bitmap565() = default;
    /// A black bitmap of `width` x `height`. Throws like SetSize.
    Bitmap565(int width, int height);

    /// Resizes to `width` x `height` pixels, all black. Throws std::invalid_argument for a
    /// negative size, std::length_error for one too large to hold.
    void SetSize(int width, int height);

    /// The size in pixels.
    int Width() const { return width_; }
    int Height() const { return height_; }

    /// The bytes of row `y`: 2 x Width(), each pixel low byte first. Throws std::out_of_range.
    std::span<std::uint8_t> Row(int y);
    std::span<const std::uint8_t> Row(int y) const;

    /// The 5-6-5 value of the pixel at (`x`, `y`). Throws std::out_of_range.
    std::uint16_t Pixel(int x, int y) const;
    /// Sets the pixel at (`x`, `y`) to a 5-6-5 value. Throws std::out_of_range.
    void SetPixel(int x, int y, std::uint16_t value);

    /// The colour of the pixel at (`x`, `y`), see FromRgb565. Throws std::out_of_range.
    Rgb PixelRgb(int x, int y) const;

    /// Sets every pixel to `colour` in its 5-6-5 form.
    void Fill(Rgb colour);

    bool operator==(const Bitmap565&) const = default;

private:
    std::size_t RowOffset(int y) const;
    std::size_t Offset(int x, int y) const;
    void Store(std::size_t offset, std::uint16_t value);

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace bitmap
