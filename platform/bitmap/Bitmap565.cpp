// A 16-bit 5-6-5 bitmap.
#include "platform/bitmap/Bitmap565.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace bitmap {

namespace {

constexpr std::size_t kBytesPerPixel = 2;

std::string Size(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

Bitmap565::Bitmap565(int width, int height) {
    SetSize(width, height);
}

void Bitmap565::SetSize(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("A bitmap cannot have the size " + Size(width, height));
    }
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * kBytesPerPixel;
    if (bytes > std::numeric_limits<std::size_t>::max()) {
        throw std::length_error("A bitmap of " + Size(width, height) + " pixels is too large");
    }
    bytes_.assign(static_cast<std::size_t>(bytes), 0);
    width_ = width;
    height_ = height;
}

std::span<std::uint8_t> Bitmap565::Row(int y) {
    return std::span<std::uint8_t>(bytes_).subspan(RowOffset(y), width_ * kBytesPerPixel);
}

std::span<const std::uint8_t> Bitmap565::Row(int y) const {
    return std::span<const std::uint8_t>(bytes_).subspan(RowOffset(y), width_ * kBytesPerPixel);
}

std::uint16_t Bitmap565::Pixel(int x, int y) const {
    const std::size_t offset = Offset(x, y);
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
}

void Bitmap565::SetPixel(int x, int y, std::uint16_t value) {
    Store(Offset(x, y), value);
}

Rgb Bitmap565::PixelRgb(int x, int y) const {
    return FromRgb565(Pixel(x, y));
}

void Bitmap565::Fill(Rgb colour) {
    const std::uint16_t value = ToRgb565(colour);
    for (std::size_t offset = 0; offset < bytes_.size(); offset += kBytesPerPixel) {
        Store(offset, value);
    }
}

void Bitmap565::Store(std::size_t offset, std::uint16_t value) {
    bytes_[offset] = static_cast<std::uint8_t>(value & 0xFF);
    bytes_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::size_t Bitmap565::RowOffset(int y) const {
    if (y < 0 || y >= height_) {
        throw std::out_of_range("The row " + std::to_string(y) + " lies outside the bitmap of " +
                                Size(width_, height_));
    }
    return std::size_t(y) * std::size_t(width_) * kBytesPerPixel;
}

std::size_t Bitmap565::Offset(int x, int y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw std::out_of_range("The pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") lies outside the bitmap of " + Size(width_, height_));
    }
    return RowOffset(y) + std::size_t(x) * kBytesPerPixel;
}

} // namespace bitmap
