#pragma once

#include "picture.h"

namespace picture {

struct Rgb {
    std::uint8_t r, g, b;
};

// Straight-alpha pixels over an opaque background, per channel:
// c * a / 255 + bg * (1 - a / 255), truncated; alpha becomes 255.
void BlendOver(Frame& frame, Rgb background);

}  // namespace picture
