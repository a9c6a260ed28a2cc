// Colours and their 16-bit 5-6-5 form: red in bits 15-11, green in 10-5, blue in 4-0.
#pragma once

#include <cstdint>

namespace bitmap {

/// A colour of 8 bits per channel.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

/// The 5-6-5 value of a colour, keeping each channel's high bits:
/// RGB(255, 0, 0) => 0xF800, RGB(0, 255, 0) => 0x07E0, RGB(128, 128, 128) => 0x8410.
std::uint16_t ToRgb565(Rgb colour);

/// The colour of a 5-6-5 value, each channel widened to 8 bits by repeating its high bits:
/// 0xF800 => RGB(255, 0, 0), 0x001F => RGB(0, 0, 255), 0x8410 => RGB(132, 130, 132).
Rgb FromRgb565(std::uint16_t value);

} // namespace bitmap
