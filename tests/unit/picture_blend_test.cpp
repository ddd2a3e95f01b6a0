/*
 * Tests picture::BlendOver, which mixes a frame's RGBA bytes in place over a solid background and
 * leaves them opaque. Each channel must equal (source * alpha + background * (255 - alpha)) / 255
 * with the fraction dropped. Hand-computed pixels come first, then a sweep over the alpha and
 * colour range, an empty frame, and a PNG that goes through the encoder and decoder before
 * blending.
 */
#include <gtest/gtest.h>

#include "picture/blend.h"
#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using Px = std::array<std::uint8_t, 4>;

picture::Frame OnePixel(Px px) {
    return picture::Frame{{px[0], px[1], px[2], px[3]}, 0};
}

struct BlendCase {
    Px pixel;
    picture::Rgb background;
    Px expected;
};

class BlendOverTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendOverTest, TruncatesTheWeightedSum) {
    picture::Frame frame = OnePixel(GetParam().pixel);
    picture::BlendOver(frame, GetParam().background);
    EXPECT_EQ((Px{frame.rgba[0], frame.rgba[1], frame.rgba[2], frame.rgba[3]}), GetParam().expected);
}

// Dropping the fraction shows in the alpha 1 row: green is 50 * 254 / 255 = 49.8 and must be 49,
// where rounding would give 50.
INSTANTIATE_TEST_SUITE_P(
    Numbers, BlendOverTest,
    testing::Values(BlendCase{{255, 0, 0, 128}, {255, 255, 255}, {255, 127, 127, 255}},  // half red over white
                    BlendCase{{255, 0, 0, 128}, {0, 0, 0}, {128, 0, 0, 255}},            // half red over black
                    BlendCase{{10, 20, 30, 0}, {1, 2, 3}, {1, 2, 3, 255}},               // invisible
                    BlendCase{{10, 20, 30, 255}, {200, 200, 200}, {10, 20, 30, 255}},    // opaque untouched
                    BlendCase{{100, 0, 255, 1}, {50, 50, 50}, {50, 49, 50, 255}},        // (100+12700)/255 = 50.2
                    BlendCase{{0, 0, 0, 254}, {255, 255, 255}, {1, 1, 1, 255}},          // 255/255 = 1
                    BlendCase{{255, 255, 255, 254}, {0, 0, 0}, {254, 254, 254, 255}}));

TEST(BlendOverTest, MatchesTheFormulaForEveryColourAndAlpha) {
    picture::Frame frame;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            // Builds 65536 pixels in one frame, with pixel number a * 256 + c. The three channels
            // run through different values, so a channel mix-up shows.
            frame.rgba.insert(frame.rgba.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                                                 static_cast<std::uint8_t>(c / 2), static_cast<std::uint8_t>(a)});
        }
    }
    // One middle value and both extremes as background channels.
    const picture::Rgb bg{77, 0, 255};
    picture::BlendOver(frame, bg);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            const std::size_t i = (a * 256 + c) * 4;
            // The source is recomputed from c because BlendOver has already overwritten the frame.
            const unsigned source[3] = {c, 255 - c, c / 2};
            const unsigned back[3] = {bg.r, bg.g, bg.b};
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(frame.rgba[i + static_cast<std::size_t>(k)], (source[k] * a + back[k] * (255 - a)) / 255)
                    << "c=" << source[k] << " a=" << a << " bg=" << back[k];
            }
            ASSERT_EQ(frame.rgba[i + 3], 255);
        }
    }
}

TEST(BlendOverTest, EmptyFrameIsFine) {
    picture::Frame frame;
    picture::BlendOver(frame, {1, 2, 3});
    EXPECT_TRUE(frame.rgba.empty());
}

TEST(BlendOverTest, DecodedPngAlphaBlendsOverTheBackground) {
    fixtures::PngImage image;
    image.width = 3;
    image.height = 1;
    image.colorType = 6;
    // Colour type 6 is RGBA, here four bytes per pixel: half transparent red, fully transparent
    // green and an opaque colour.
    image.rows = {255, 0, 0, 128, 0, 255, 0, 0, 10, 20, 30, 255};
    const picture::DecodeResult decoded = picture::DecodePicture(fixtures::EncodePng(image));
    ASSERT_TRUE(decoded) << decoded.reason;
    ASSERT_TRUE(decoded.picture->hasAlpha);

    // A copy, since blending works in place and the second half of the test needs the decoded
    // pixels unchanged.
    picture::Frame overWhite = decoded.picture->frames[0];
    picture::BlendOver(overWhite, {255, 255, 255});
    EXPECT_EQ(overWhite.rgba, (std::vector<std::uint8_t>{255, 127, 127, 255, 255, 255, 255, 255, 10, 20, 30, 255}));

    picture::Frame overBlack = decoded.picture->frames[0];
    picture::BlendOver(overBlack, {0, 0, 0});
    EXPECT_EQ(overBlack.rgba, (std::vector<std::uint8_t>{128, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 255}));
}

}  // namespace
