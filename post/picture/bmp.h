#pragma once

#include "picture.h"

namespace picture {

// ((24 * width + 31) / 32) * 4: a 24-bit row padded to whole 32-bit words.
std::size_t Bmp24RowStride(int width);

// A complete 24-bit uncompressed BMP file (14-byte file header, 40-byte info header,
// rows bottom-up) of pixels given as 0xAARRGGBB words, rows top-down; alpha is ignored.
// Empty when the size is not positive or too large.
PictureBytes EncodeBmp24(int width, int height, const std::uint32_t* pixels, std::size_t strideWords);

}  // namespace picture
