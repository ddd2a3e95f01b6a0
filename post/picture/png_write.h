#pragma once

#include <string>

#include "picture.h"

namespace picture {

// How a PNG is compressed: a zlib level (0-9), the row filters to choose from (PNG_FILTER_* bits, libpng's
// values) and how many threads share the deflating.
struct PngCompression {
    int level = 6;
    int filters = 0xF8;  // all five, as libpng chooses by default for 8-bit colour
    int threads = 1;
};

// What Ctrl+S saves with: libpng's default level and filters, deflated on several cores.
PngCompression PictureFileCompression();

struct PngResult {
    PictureBytes bytes;  // a complete 8-bit RGB PNG file, empty on failure
    std::string reason;  // why there are no bytes; empty on success
};

// Pixels given as 0xAARRGGBB words, rows top-down; alpha is ignored, so the file is opaque RGB.
PngResult EncodePngRgb(int width, int height, const std::uint32_t* pixels, std::size_t strideWords,
                       PngCompression compression = PictureFileCompression());

}  // namespace picture
