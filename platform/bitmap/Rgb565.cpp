// Conversions between colours and 5-6-5 values.
#include "platform/bitmap/Rgb565.h"

namespace bitmap {

std::uint16_t ToRgb565(Rgb colour) {
    // Assumption: Windows' GDI also keeps the high bits when it fills a 5-6-5 bitmap, so the
    // gray fill of a missing thumbnail stores 0x8410 there too.
    return static_cast<std::uint16_t>(((colour.red >> 3) << 11) | ((colour.green >> 2) << 5) |
                                      (colour.blue >> 3));
}

Rgb FromRgb565(std::uint16_t value) {
    const unsigned red = (value >> 11) & 0x1F;
    const unsigned green = (value >> 5) & 0x3F;
    const unsigned blue = value & 0x1F;
    return Rgb{static_cast<std::uint8_t>((red << 3) | (red >> 2)),
               static_cast<std::uint8_t>((green << 2) | (green >> 4)),
               static_cast<std::uint8_t>((blue << 3) | (blue >> 2))};
}

} // namespace bitmap
