#pragma once

#include <string>

#include "picture.h"

namespace picture {

// How a PNG is compressed: a zlib level (0-9) and libpng's PNG_FILTER_* bits.
struct PngCompression {
    int level = 6;
    int filters = 0xF8;  // PNG_ALL_FILTERS: libpng picks per row, as it does by default for 8-bit colour
};

// The compression Ctrl+S saves with; bench/ measures it against libpng's defaults.
PngCompression PictureFileCompression();

struct PngResult {
    PictureBytes bytes;  // a complete 8-bit RGB PNG file, empty on failure
    std::string reason;  // why there are no bytes; empty on success
};

// Pixels given as 0xAARRGGBB words, rows top-down; alpha is ignored, so the file is opaque RGB.
PngResult EncodePngRgb(int width, int height, const std::uint32_t* pixels, std::size_t strideWords,
                       PngCompression compression = PictureFileCompression());

}  // namespace picture
