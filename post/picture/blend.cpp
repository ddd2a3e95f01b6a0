/*
 * Flattens a frame in place onto one opaque colour, skipping pixels that are already opaque, so
 * blending a second time changes nothing.
 */
#include "blend.h"

namespace picture {

void BlendOver(Frame& frame, Rgb background) {
    const unsigned bg[3] = {background.r, background.g, background.b};
    std::uint8_t* p = frame.rgba.data();
    std::uint8_t* const end = p + frame.rgba.size() / 4 * 4;
    for (; p != end; p += 4) {
        const unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + bg[c] * (255 - a)) / 255);
        p[3] = 255;
    }
}

}  // namespace picture
