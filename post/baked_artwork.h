#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "control_table.h"

namespace post {

// The built-in artwork as the window first shows it, made when the program is built by the same decoder and scaler
// the window runs (`artwork_baker`), so the first frame needs no decoding. Pixels live in the executable.
struct BakedImage {
    int width = 0, height = 0, bytesPerLine = 0;
    int format = 0;  // a QImage::Format
    const std::uint8_t* pixels = nullptr;
};

struct BakedPicture {
    // What it was made for: a row of the control table, by its name, artwork and box size.
    const char16_t* row = nullptr;
    Asset asset = Asset::None;
    int boxWidth = 0, boxHeight = 0;
    // The decoded picture (one frame), as DecodePicture gives it for the box's hint.
    int format = 0;  // a picture::Format
    int width = 0, height = 0, naturalWidth = 0, naturalHeight = 0;
    bool hasAlpha = false;
    int delayMs = 0;
    const std::uint8_t* rgba = nullptr;
    // Scaled for the box at one pixel per point; none when it must be blended over the platform's colour.
    bool hasFrame = false;
    BakedImage frame;
};

// Every box with artwork, and the program icon's images (largest first); empty in the baker itself.
std::span<const BakedPicture> BakedPictures();
std::span<const BakedImage> BakedIcons();

}  // namespace post
