/*
 * Checks the GIF path of picture::DecodePicture against small animations built in memory. Most
 * tests fill GifFrame values with Flat, encode them with fixtures::EncodeGif and read composited
 * pixels back through At; a few cut or edit the encoded bytes, or write them by hand, to reach
 * input the encoder does not produce. Success is asserted before the picture is dereferenced, so a
 * failed decode ends the test with its reason. The expected pixels follow one model: a frame is
 * the whole screen after its rectangle has been drawn over what earlier frames left behind.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::GifFrame;
using fixtures::Rgb;
using testing::HasSubstr;
using Px = std::array<std::uint8_t, 4>;

// Frame indices in the tests refer to positions here: 1 is red, 2 green, 3 blue, 4 yellow. The
// encoded global map takes 24 bytes, which is eight entries, because a GIF map holds a power of
// two colours and these six are rounded up.
const std::vector<Rgb> kColours = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {9, 99, 199}};
// Alpha is zero as well as the colour, so a cleared pixel cannot be confused with opaque black,
// index 0 of kColours.
constexpr Px kClear{0, 0, 0, 0};
constexpr Px kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
constexpr Px kYellow{255, 255, 0, 255};

// A frame of one colour. The remaining fields keep their defaults: a control extension is written,
// with disposal 0, delay 0 and no transparent index. Tests that replace indices must keep width *
// height entries.
GifFrame Flat(int left, int top, int width, int height, std::uint8_t index) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.indices.assign(static_cast<std::size_t>(width * height), index);
    return f;
}

// The row stride is the picture's width, not the frame's, since decoded frames cover the full
// screen. A frame number out of range throws from at() instead of reading past the vector.
Px At(const picture::Picture& p, std::size_t frame, int x, int y) {
    return fixtures::PixelAt(p.frames.at(frame).rgba, p.width, x, y);
}

TEST(GifTest, SingleFrameWithTransparentIndex) {
    GifFrame f = Flat(0, 0, 3, 2, 1);
    f.indices = {1, 2, 3, 0, 4, 0};
    // Index 0 is black in the map, so the two pixels using it would come out opaque black if the
    // transparent index were ignored.
    f.transparent = 0;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(3, 2, kColours, {f}));
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.format, picture::Format::Gif);
    EXPECT_TRUE(p.hasAlpha);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.naturalWidth, 3);
    ASSERT_EQ(p.frames.size(), 1u);
    EXPECT_EQ(At(p, 0, 0, 0), kRed);
    EXPECT_EQ(At(p, 0, 1, 0), kGreen);
    EXPECT_EQ(At(p, 0, 2, 0), kBlue);
    EXPECT_EQ(At(p, 0, 0, 1), kClear);
    EXPECT_EQ(At(p, 0, 1, 1), kYellow);
    EXPECT_EQ(At(p, 0, 2, 1), kClear);
}

// The 2x2 frame at (1,1) covers (1,1) to (2,2) of a 4x4 screen, so the corners (0,0) and (3,3) are
// never painted. They must stay clear and not take a background colour from the global map.
TEST(GifTest, UnpaintedScreenIsTransparent) {
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(4, 4, kColours, {Flat(1, 1, 2, 2, 3)}));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(At(*result.picture, 0, 0, 0), kClear);
    EXPECT_EQ(At(*result.picture, 0, 1, 1), kBlue);
    EXPECT_EQ(At(*result.picture, 0, 2, 2), kBlue);
    EXPECT_EQ(At(*result.picture, 0, 3, 3), kClear);
}

// The table brackets the threshold: 1 cs is 10 ms and becomes 100, while 2 cs is exactly 20 ms and
// is kept. The extra last frame has no control extension, hence no delay at all, and must get the
// same 100 ms as a delay of zero.
TEST(GifTest, DelaysFollowTheBrowserRule) {
    // centiseconds -> ms, with anything under 20 ms shown for 100 ms.
    const std::vector<std::pair<int, int>> delays = {{0, 100}, {1, 100}, {2, 20}, {5, 50}, {10, 100}, {50, 500}, {1000, 10000}};
    std::vector<GifFrame> frames;
    for (const auto& [cs, ms] : delays) {
        frames.push_back(Flat(0, 0, 2, 2, static_cast<std::uint8_t>(frames.size() % 5)));
        frames.back().delayCs = cs;
    }
    GifFrame noControl = Flat(0, 0, 2, 2, 1);
    noControl.control = false;
    frames.push_back(noControl);

    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(2, 2, kColours, frames));
    ASSERT_TRUE(result) << result.reason;
    ASSERT_EQ(result.picture->frames.size(), delays.size() + 1);
    for (std::size_t i = 0; i < delays.size(); ++i) {
        EXPECT_EQ(result.picture->frames[i].delayMs, delays[i].second) << delays[i].first << " cs";
    }
    EXPECT_EQ(result.picture->frames.back().delayMs, 100) << "frame without a control extension";
}

// One disposal value with the colour expected in the area it affects. The name becomes the test's
// suffix, so it must be unique and use only letters and digits.
struct DisposalCase {
    const char* name;
    int disposal;
    Px underSecondFrame;  // what frame 2 shows where frame 1 was
};

class GifDisposalTest : public testing::TestWithParam<DisposalCase> {};

// Disposal takes effect after a frame has been shown, so it is visible only in the frame that
// follows. The blue pixel at (0,0) lies outside the green square, which leaves (1,1) and (2,2)
// showing purely what the disposal did.
TEST_P(GifDisposalTest, NextFrameStartsFromTheDisposedScreen) {
    // Frame 0 paints the screen red, frame 1 a green square with the disposal under test,
    // frame 2 a single blue pixel elsewhere.
    GifFrame second = Flat(1, 1, 2, 2, 2);
    second.disposal = GetParam().disposal;
    const std::vector<GifFrame> frames = {Flat(0, 0, 4, 4, 1), second, Flat(0, 0, 1, 1, 3)};
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(4, 4, kColours, frames));
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    ASSERT_EQ(p.frames.size(), 3u);
    EXPECT_EQ(At(p, 1, 1, 1), kGreen) << "frame 1 itself is drawn over frame 0";
    EXPECT_EQ(At(p, 1, 0, 0), kRed);
    EXPECT_EQ(At(p, 2, 1, 1), GetParam().underSecondFrame);
    EXPECT_EQ(At(p, 2, 2, 2), GetParam().underSecondFrame);
    EXPECT_EQ(At(p, 2, 3, 3), kRed) << "outside frame 1 nothing changes";
    EXPECT_EQ(At(p, 2, 0, 0), kBlue);
}

// Mode 2 expects transparent pixels, not the red of frame 0 or a map colour. Mode 3 brings the red
// back. The reserved value 5 leaves the green square in place, as 0 and 1 do.
INSTANTIATE_TEST_SUITE_P(Modes, GifDisposalTest,
                         testing::Values(DisposalCase{"Unspecified", 0, kGreen}, DisposalCase{"Keep", 1, kGreen},
                                         DisposalCase{"Background", 2, kClear}, DisposalCase{"Previous", 3, kRed},
                                         DisposalCase{"ReservedActsAsKeep", 5, kGreen}),
                         [](const testing::TestParamInfo<DisposalCase>& info) { return std::string(info.param.name); });

// Screens run red red, green green, red blue, red red. The screen saved for frame 2 must be the
// one left after frame 1 was undone; saving it before that would bring green back in frame 3.
TEST(GifTest, RestoringPreviousTwiceInARowGoesBackToTheLastKeptScreen) {
    GifFrame a = Flat(0, 0, 2, 1, 2);
    a.disposal = 3;
    GifFrame b = Flat(1, 0, 1, 1, 3);
    b.disposal = 3;
    // Its single pixel is transparent, so this frame paints nothing and exposes the screen left by
    // frame 2's disposal.
    GifFrame invisible = Flat(0, 0, 1, 1, 0);
    invisible.transparent = 0;
    const std::vector<GifFrame> frames = {Flat(0, 0, 2, 1, 1), a, b, invisible};
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(2, 1, kColours, frames));
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    ASSERT_EQ(p.frames.size(), 4u);
    EXPECT_EQ(At(p, 2, 0, 0), kRed) << "frame 1 was undone";
    EXPECT_EQ(At(p, 2, 1, 0), kBlue);
    EXPECT_EQ(At(p, 3, 0, 0), kRed);
    EXPECT_EQ(At(p, 3, 1, 0), kRed) << "frame 2 was undone back to frame 0's screen";
}

TEST(GifTest, TransparentPixelsShowThePreviousFrame) {
    GifFrame over = Flat(0, 0, 2, 1, 4);
    over.indices = {0, 4};
    over.transparent = 0;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(2, 1, kColours, {Flat(0, 0, 2, 1, 3), over}));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(At(*result.picture, 1, 0, 0), kBlue);
    EXPECT_EQ(At(*result.picture, 1, 1, 0), kYellow);
}

// Eleven rows are enough to use all four interlace passes: rows 0 and 8, then 4, then 2, 6 and 10,
// then the odd rows. Adjacent rows are shifted by one index, so a row written in file order
// instead of its true place shows up as a wrong colour.
TEST(GifTest, InterlacedRowsLandInPlace) {
    GifFrame f = Flat(0, 0, 3, 11, 0);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 3; ++x) f.indices[static_cast<std::size_t>(y * 3 + x)] = static_cast<std::uint8_t>((y + x) % 6);
    }
    f.interlaced = true;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(3, 11, kColours, {f}));
    ASSERT_TRUE(result) << result.reason;
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 3; ++x) {
            const Rgb c = kColours[static_cast<std::size_t>((y + x) % 6)];
            EXPECT_EQ(At(*result.picture, 0, x, y), (Px{c.r, c.g, c.b, 255})) << x << "," << y;
        }
    }
}

// Both frames use index 1. The second has no local map and must give the global red, which shows
// that the first frame's map does not carry over.
TEST(GifTest, LocalColourMapWinsOverTheGlobalOne) {
    GifFrame f = Flat(0, 0, 1, 1, 1);
    f.colours = {{0, 0, 0}, {12, 34, 56}};
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(1, 1, kColours, {f, Flat(0, 0, 1, 1, 1)}));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(At(*result.picture, 0, 0, 0), (Px{12, 34, 56, 255}));
    EXPECT_EQ(At(*result.picture, 1, 0, 0), kRed);
}

// On a 3x3 screen the first frame, 5x5 at (2,2), has one visible pixel. The second lies wholly
// outside; it still counts as a frame and repeats the previous screen unchanged.
TEST(GifTest, FramesReachingPastTheScreenAreClipped) {
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(3, 3, kColours, {Flat(2, 2, 5, 5, 2), Flat(7, 7, 2, 2, 1)}));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(At(*result.picture, 0, 2, 2), kGreen);
    EXPECT_EQ(At(*result.picture, 0, 1, 2), kClear);
    EXPECT_EQ(result.picture->frames[1].rgba, result.picture->frames[0].rgba);
}

// Read from the lowest bit up in groups of three, 0x9C 0x0A gives 4, 3, 2, 5, where 4 is clear and
// 5 is end. The map has entries 0 and 1, so both pixels are out of range and must stay clear
// without failing the decode.
TEST(GifTest, IndicesPastTheColourMapPaintNothing) {
    // Written by hand: giflib's encoder masks indices to the map. Screen 2x1 with a 2-entry map;
    // LZW (min code size 2, 3-bit codes): clear, 3, 2, end.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen, global map of 2
                       255, 0, 0, 0, 255, 0,                                  // red, green
                       0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // image 2x1 at 0,0
                       2, 2, 0x9C, 0x0A, 0, ';'};
    const picture::DecodeResult result = picture::DecodePicture(gif);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(At(*result.picture, 0, 0, 0), kClear);
    EXPECT_EQ(At(*result.picture, 0, 1, 0), kClear);
}

// Three 16x16 frames with delays of 10, 20 and 30 cs. The varied indices keep the compressed data
// from shrinking as a flat fill would, leaving room for cuts inside it, and adding i makes the
// frames differ from one another.
Bytes ThreeFrames() {
    std::vector<GifFrame> frames;
    for (int i = 0; i < 3; ++i) {
        GifFrame f = Flat(0, 0, 16, 16, 0);
        for (std::size_t k = 0; k < f.indices.size(); ++k) f.indices[k] = static_cast<std::uint8_t>((k * 7 + k / 5 + static_cast<std::size_t>(i)) % 6);
        f.delayCs = 10 * (i + 1);
        frames.push_back(f);
    }
    return fixtures::EncodeGif(16, 16, kColours, frames);
}

TEST(GifTest, TruncatedInTheThirdFrameKeepsTheFirstTwo) {
    const Bytes gif = ThreeFrames();
    const picture::DecodeResult full = picture::DecodePicture(gif);
    ASSERT_TRUE(full) << full.reason;
    ASSERT_EQ(full.picture->frames.size(), 3u);
    // Dropping 30 bytes removes the trailer and the tail of the third frame. The partial frame is
    // discarded whole, and the second keeps its pixels and its 20 cs delay, 200 ms.
    const picture::DecodeResult cut = picture::DecodePicture(fixtures::Truncated(gif, gif.size() - 30));
    ASSERT_TRUE(cut) << cut.reason;
    ASSERT_EQ(cut.picture->frames.size(), 2u);
    EXPECT_EQ(cut.picture->frames[1].rgba, full.picture->frames[1].rgba);
    EXPECT_EQ(cut.picture->frames[1].delayMs, 200);
}

// The trailer is a single byte after the last image, so removing it loses no pixel data and the
// decode must still succeed.
TEST(GifTest, MissingTrailerKeepsEveryFrame) {
    const Bytes gif = ThreeFrames();
    ASSERT_EQ(gif.back(), ';');
    const picture::DecodeResult cut = picture::DecodePicture(fixtures::Truncated(gif, gif.size() - 1));
    ASSERT_TRUE(cut) << cut.reason;
    EXPECT_EQ(cut.picture->frames.size(), 3u);
}

TEST(GifTest, TruncatedInTheFirstFrameFails) {
    const Bytes gif = ThreeFrames();
    // Header 6, screen 7, global map 24, control extension 8, descriptor 10, then the pixels.
    const std::size_t firstPixels = 6 + 7 + 24 + 8 + 10;
    // Confirms the offset sum: the image descriptor starts at byte 45 with 0x2C. If the fixture's
    // layout changes, this stops the test before it cuts somewhere else.
    ASSERT_EQ(gif[firstPixels - 10], 0x2C);
    // Six bytes past the descriptor keep the code size, a block length and four bytes of data, far
    // too few for 256 pixels. With no complete frame to fall back on, the decode fails.
    const picture::DecodeResult cut = picture::DecodePicture(fixtures::Truncated(gif, firstPixels + 6));
    EXPECT_FALSE(cut);
    EXPECT_THAT(cut.reason, testing::StartsWith("gif: "));
}

TEST(GifTest, NoFramesFails) {
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(4, 4, kColours, {}));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("no frames"));
}

// giflib will not write a frame without any colour map, so the global one is cut out afterwards.
Bytes WithoutGlobalColourMap(Bytes gif) {
    // Byte 10 holds the screen flags, after the 6-byte signature and two 16-bit dimensions. Its
    // low three bits, n, mean 2^(n+1) entries of three bytes: n = 0 gives 3 << 1 = 6 bytes. The
    // input must have a global map, as the bytes from offset 13 are erased unchecked.
    const std::uint8_t packed = gif[10];
    const std::size_t mapBytes = std::size_t{3} << ((packed & 7) + 1);
    gif.erase(gif.begin() + 13, gif.begin() + 13 + static_cast<std::ptrdiff_t>(mapBytes));
    // The mask clears the global map flag, the sort flag and the size bits, so a reader expects
    // the first block right at offset 13.
    gif[10] = static_cast<std::uint8_t>(packed & 0x70);
    return gif;
}

// The first frame has its own map and survives the cut; the second relied on the global one, so
// the animation stops before it. When the very first frame has no map, nothing is left to show and
// the decode fails.
TEST(GifTest, FrameWithoutAnyColourMapEndsTheAnimation) {
    GifFrame f = Flat(0, 0, 1, 1, 1);
    f.colours = {{1, 2, 3}, {4, 5, 6}};
    const std::vector<Rgb> global = {{7, 7, 7}, {8, 8, 8}};
    const picture::DecodeResult one =
        picture::DecodePicture(WithoutGlobalColourMap(fixtures::EncodeGif(1, 1, global, {f, Flat(0, 0, 1, 1, 1)})));
    ASSERT_TRUE(one) << one.reason;
    EXPECT_EQ(one.picture->frames.size(), 1u);
    EXPECT_EQ(At(*one.picture, 0, 0, 0), (Px{4, 5, 6, 255}));
    const picture::DecodeResult none =
        picture::DecodePicture(WithoutGlobalColourMap(fixtures::EncodeGif(1, 1, global, {Flat(0, 0, 1, 1, 1)})));
    EXPECT_FALSE(none);
    EXPECT_THAT(none.reason, HasSubstr("no colour map"));
}

// One frame over the limit of 10000. Frames of one pixel without control extensions keep the
// encoded file small.
TEST(GifTest, TooManyFramesAreRefused) {
    std::vector<GifFrame> frames(10001, Flat(0, 0, 1, 1, 1));
    for (auto& f : frames) f.control = false;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeGif(1, 1, kColours, frames));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("more than 10000 frames"));
}

}  // namespace
