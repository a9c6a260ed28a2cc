// Decoding VM thumbnails: the 5-6-5 pixel data the virtualization provider renders.
#pragma once

#include "platform/bitmap/Bitmap565.h"
#include "platform/wmi/Variant.h"

namespace model {

/// Sizes `target` to `width` x `height`, then fills it from `data`: an array of bytes, two per
/// pixel (low byte first), rows from the top without padding; a null value gives gray
/// RGB(128, 128, 128). Returns false, keeping the rows written so far, when the data runs
/// short or an element is no byte.
///   {0x00, 0xF8} => red     {0x1F, 0x00} => blue     {0xE0, 0x07} => green
bool DecodeThumbnail(bitmap::Bitmap565& target, int width, int height, const wmi::Variant& data);

} // namespace model
