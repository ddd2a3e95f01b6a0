// Every fixture, every prefix of it and many damaged copies decode to a consistent result,
// silently: the same checks the fuzzers run, on a fixed deterministic sample.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/consistency.h"
#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;

// Holds a function instead of bytes, so listing the samples encodes nothing; each test builds its
// own input when it runs.
struct Sample {
    const char* name;
    std::function<Bytes()> make;
};

// Describes a small bitmap for both EncodeBmp and EncodeDib. Up to 8 bits it fills a palette of
// 2^bits colours; above that the pixel value is the colour itself. A negative height is passed on
// as it is and asks for top-down rows.
fixtures::DibImage SmallDib(int bits, int width, int height) {
    fixtures::DibImage layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    if (bits <= 8) {
        // The red value wraps at 256, so entry 7 gets 280 - 256 = 24. Palette entries can
        // therefore share a colour at 8 bits.
        for (int i = 0; i < (1 << bits); ++i) layout.palette.push_back(Rgb{static_cast<std::uint8_t>(i * 40), 9, 200});
        // Captures bits by value because the lambda outlives this call inside the returned layout.
        // The modulo keeps the index inside the palette: at 4 bits, x + y = 17 gives 1.
        layout.pixel = [bits](int x, int y) { return static_cast<std::uint32_t>(x + y) % (1u << bits); };
    } else {
        // Puts x in the top byte as well, so 32-bit samples vary there too: x = 1, y = 1 gives
        // 0x01080305.
        layout.pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x10305 + y * 0x70000 + (x << 24)); };
    }
    layout.transparent = [](int x, int) { return x == 0; };
    return layout;
}

// Varies one property per frame so that a single file reaches many paths: disposal runs 1, 2, 3,
// the middle frame is interlaced and the last has its own colour table. Left offsets 0, 1, 2 with
// width 6 keep the frames within the 8-pixel screen, the last one ending exactly at its edge.
Bytes SmallGif() {
    std::vector<fixtures::GifFrame> frames(3);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        auto& f = frames[i];
        f.left = static_cast<int>(i);
        f.width = 6;
        f.height = 5;
        // Needs width * height = 30 indices. The modulo keeps them within the four colours and
        // also produces index 3, the transparent one.
        for (int k = 0; k < 30; ++k) f.indices.push_back(static_cast<std::uint8_t>((k + static_cast<int>(i)) % 4));
        f.disposal = static_cast<int>(i + 1);
        f.delayCs = 5;
        f.transparent = 3;
        f.interlaced = i == 1;
    }
    frames[2].colours = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    return fixtures::EncodeGif(8, 6, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, frames);
}

// The palette is filled for every layout, whatever the depth. In the pixel value x * 29 reaches at
// most 232 and y at most 3, so the low byte does not carry: x = 8, y = 3 gives 0x0303EB.
Bytes SmallPcx(int bits, int planes) {
    fixtures::PcxImage layout;
    layout.width = 9;
    layout.height = 4;
    layout.bitsPerPlane = bits;
    layout.planes = planes;
    for (int i = 0; i < 256; ++i) layout.palette.push_back(Rgb{static_cast<std::uint8_t>(i), 0, 0});
    layout.pixel = [](int x, int y) { return static_cast<std::uint32_t>(x * 29 + y * 0x10101); };
    return fixtures::EncodePcx(layout);
}

Bytes PalettePng() {
    fixtures::PngImage image;
    image.width = 9;
    image.height = 9;
    image.colorType = 3;
    image.bitDepth = 2;
    image.interlaced = true;
    image.palette = {{1, 2, 3}, {40, 50, 60}, {200, 0, 0}, {0, 0, 255}};
    // Shorter than the palette on purpose of coverage: two alpha values for four colours.
    image.paletteAlpha = {0, 128};
    for (int y = 0; y < 9; ++y) {
        // Nine pixels of 2 bits take 18 bits, hence 3 bytes per row with 6 bits left over. 0x1B is
        // 00 01 10 11 in binary, so the byte at y = 0, b = 1 uses all four palette entries in
        // turn.
        for (int b = 0; b < 3; ++b) image.rows.push_back(static_cast<std::uint8_t>(0x1B * (y + b)));
    }
    return fixtures::EncodePng(image);
}

// A function-local static, because the suite instantiation below asks for the size during static
// initialisation; building the table on first use makes that independent of initialisation order.
const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = {
        {"JpegBaseline", [] { return fixtures::PatternJpeg(24, 16); }},
        {"JpegProgressive", [] { return fixtures::PatternJpeg(24, 16, {.progressive = true}); }},
        {"JpegGrey", [] { return fixtures::EncodeJpeg(9, 9, 1, Bytes(81, 100)); }},
        {"JpegCmyk", [] { return fixtures::EncodeJpeg(8, 8, 4, Bytes(256, 90)); }},
        {"PngRgba", [] { return fixtures::PatternPng(7, 5); }},
        {"PngPaletteInterlaced", PalettePng},
        {"Bmp1", [] { return fixtures::EncodeBmp(SmallDib(1, 11, 3)); }},
        {"Bmp4", [] { return fixtures::EncodeBmp(SmallDib(4, 5, 3)); }},
        {"Bmp8TopDown", [] { return fixtures::EncodeBmp(SmallDib(8, 5, -3)); }},
        {"Bmp24", [] { return fixtures::EncodeBmp(SmallDib(24, 5, 3)); }},
        {"Bmp32", [] { return fixtures::EncodeBmp(SmallDib(32, 3, 3)); }},
        {"IconMixed", [] {
             // Mixes a palette DIB, an embedded PNG and a 32-bit DIB in one file, so that entries
             // of different kinds are handled together.
             return fixtures::EncodeIcon(1, {fixtures::IconEntry{fixtures::EncodeDib(SmallDib(4, 6, 6), true), 6, 6, 4},
                                             fixtures::IconEntry{fixtures::PatternPng(4, 4), 4, 4, 32},
                                             fixtures::IconEntry{fixtures::EncodeDib(SmallDib(32, 6, 6), true), 6, 6, 32}});
         }},
        {"Cursor", [] { return fixtures::EncodeIcon(2, {fixtures::IconEntry{fixtures::EncodeDib(SmallDib(1, 8, 8), true), 8, 8, 1}}); }},
        {"GifAnimated", SmallGif},
        {"Pcx256", [] { return SmallPcx(8, 1); }},
        {"Pcx24", [] { return SmallPcx(8, 3); }},
        {"PcxMono", [] { return SmallPcx(1, 1); }},
        {"PcxEga", [] { return SmallPcx(1, 4); }},
    };
    return samples;
}

// The parameter is an index into Samples(), which also lets the damage test derive a seed from it.
class RobustnessTest : public testing::TestWithParam<std::size_t> {
protected:
    const Sample& sample() const { return Samples()[GetParam()]; }
};

TEST_P(RobustnessTest, FixtureDecodesConsistently) {
    const Bytes bytes = sample().make();
    // A consistent failure would satisfy DecodeAndCheck too, so success is demanded separately.
    // Without it a broken fixture would leave the other tests exercising error paths only.
    ASSERT_TRUE(picture::DecodePicture(bytes)) << picture::DecodePicture(bytes).reason;
    EXPECT_EQ(picture::DecodeAndCheck(bytes), "");
}

TEST_P(RobustnessTest, EveryPrefixDecodesConsistentlyAndSilently) {
    const Bytes bytes = sample().make();
    std::string problems;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        // Views the first size bytes in place. The loop runs from the empty prefix up to and
        // including the whole file.
        const std::string problem = picture::DecodeAndCheck(std::span(bytes.data(), size));
        // Problems are gathered rather than asserted here, because a failure message printed
        // during the capture would end up in the captured output. No more are added once the text
        // reaches 2000 characters.
        if (!problem.empty() && problems.size() < 2000) problems += std::to_string(size) + " bytes: " + problem + "\n";
    }
    // Both captures must be ended before the expectations, so that their messages reach the real
    // streams.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(problems, "");
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST_P(RobustnessTest, DamagedCopiesDecodeConsistentlyAndSilently) {
    const Bytes bytes = sample().make();
    // The state must not be zero, since the shifts and xors below would then give zero forever.
    // Mixing in the index gives each sample its own sequence, repeated identically on every run.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ GetParam();
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string problems;
    testing::internal::CaptureStderr();
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = bytes;
        const int edits = 1 + static_cast<int>(next() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = next() % damaged.size();
            // Flips one bit, writes a random byte, or writes an extreme value that tends to upset
            // lengths and counts. Edits may hit the same place or leave a byte as it was, so a
            // round can differ in fewer places than edits says.
            switch (next() % 3) {
                case 0: damaged[at] ^= static_cast<std::uint8_t>(1u << (next() % 8)); break;
                case 1: damaged[at] = static_cast<std::uint8_t>(next()); break;
                default: damaged[at] = (next() & 1) ? 0xFF : 0x00; break;
            }
        }
        const std::string problem = picture::DecodeAndCheck(damaged);
        if (!problem.empty() && problems.size() < 2000) problems += "round " + std::to_string(round) + ": " + problem + "\n";
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(problems, "");
}

// Range excludes its end, so the last index is size() - 1.
INSTANTIATE_TEST_SUITE_P(Fixtures, RobustnessTest, testing::Range(std::size_t{0}, Samples().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) { return std::string(Samples()[info.param].name); });

// The checker itself must notice broken results, or the fuzzers would check nothing.
TEST(CheckDecodeResultTest, FlagsResultsThatBreakThePromises) {
    const Bytes png = fixtures::PatternPng(2, 2);
    const picture::DecodeResult good = picture::DecodePicture(png);
    ASSERT_TRUE(good);
    EXPECT_EQ(picture::CheckDecodeResult(png, {}, good), "");

    // Applies one edit to a fresh copy of the good result and checks it against the same PNG
    // bytes, so the problem reported belongs to that edit.
    auto broken = [&](const std::function<void(picture::DecodeResult&)>& edit) {
        picture::DecodeResult r = good;
        edit(r);
        return picture::CheckDecodeResult(png, {}, r);
    };
    EXPECT_THAT(broken([](auto& r) { r.picture.reset(); }), testing::HasSubstr("no reason"));
    EXPECT_THAT(broken([](auto& r) { r.reason = "oops"; }), testing::HasSubstr("together with the reason"));
    EXPECT_THAT(broken([](auto& r) { r.picture->format = picture::Format::Gif; }), testing::HasSubstr("bytes say png"));
    EXPECT_THAT(broken([](auto& r) { r.picture->width = 0; }), testing::HasSubstr("not positive"));
    EXPECT_THAT(broken([](auto& r) { r.picture->naturalWidth = 3; }), testing::HasSubstr("natural size"));
    EXPECT_THAT(broken([](auto& r) { r.picture->frames.clear(); }), testing::HasSubstr("no frames"));
    EXPECT_THAT(broken([](auto& r) { r.picture->frames.push_back(r.picture->frames[0]); }), testing::HasSubstr("still picture"));
    // A 2x2 frame holds 2 * 2 * 4 = 16 bytes, and dropping one leaves the 15 named in the message.
    EXPECT_THAT(broken([](auto& r) { r.picture->frames[0].rgba.pop_back(); }), testing::HasSubstr("holds 15 bytes"));
    // Works only because the 2x2 pattern contains a pixel that is not opaque.
    EXPECT_THAT(broken([](auto& r) { r.picture->hasAlpha = false; }), testing::HasSubstr("transparent pixel"));
    EXPECT_THAT(broken([](auto& r) { r.picture->frames[0].delayMs = -1; }), testing::HasSubstr("delay"));

    // Three bytes are too few to decode. A failure that gives its reason counts as consistent, so
    // the checker has nothing to report.
    const picture::DecodeResult failure = picture::DecodePicture(Bytes(3, 0));
    EXPECT_EQ(picture::CheckDecodeResult(Bytes(3, 0), {}, failure), "");
}

TEST(CheckDecodeResultTest, FlagsAJpegSmallerThanTheHint) {
    const Bytes jpeg = fixtures::PatternJpeg(64, 64);
    // The 16x16 hint lets the 64x64 JPEG be decoded at a quarter of its size. Checking that same
    // result against a hint one pixel wider must then be refused.
    const picture::DecodeResult scaled = picture::DecodePicture(jpeg, {16, 16});
    ASSERT_TRUE(scaled);
    EXPECT_EQ(picture::CheckDecodeResult(jpeg, {16, 16}, scaled), "");
    EXPECT_THAT(picture::CheckDecodeResult(jpeg, {17, 16}, scaled), testing::HasSubstr("below the hint"));
}

}  // namespace
