/*
 * Encodes known images to JPEG in memory, decodes them with picture::DecodePicture and compares
 * size, format and pixels with the source, allowing for JPEG loss. BlockColour defines the
 * picture, BlockSamples turns it into encoder input for one, three or four components, and
 * ExpectNear compares decoded pixels, so drawing and expectation come from the same function.
 * JpegVariantTest covers the encodings, JpegTest mostly damaged input, silent errors and the scan
 * limit, and JpegScaleTest the reduced size chosen from a DecodeHint.
 */
#include <cstdlib>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using testing::HasSubstr;

// Solid 16x16 blocks survive JPEG almost exactly away from their edges.
constexpr int kBlock = 16;
const Rgb kBlockColours[] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 210}, {240, 240, 240}, {10, 10, 10}, {250, 200, 0}};

// One block to the right advances the index by one and one block down by two, wrapping after six:
// (40, 20) lies in block (2, 1), so 2 + 2 = 4 selects {10, 10, 10}.
Rgb BlockColour(int x, int y) {
    return kBlockColours[static_cast<std::size_t>((x / kBlock + 2 * (y / kBlock)) % 6)];
}

Bytes BlockSamples(int width, int height, int components) {
    Bytes samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = BlockColour(x, y);
            if (components == 1) {
                // Grey takes the green value alone, which is why the variant test expects want.g
                // in all three channels.
                samples.push_back(c.g);
            } else if (components == 3) {
                samples.insert(samples.end(), {c.r, c.g, c.b});
            } else {
                // Adobe CMYK is stored inverted: with K = 255 (no ink) the C, M, Y bytes are R, G, B.
                samples.insert(samples.end(), {c.r, c.g, c.b, 255});
            }
        }
    }
    return samples;
}

// Colour may drift by the tolerance through JPEG loss, but alpha isn't coded in the file and has
// to be exactly 255.
void ExpectNear(std::array<std::uint8_t, 4> got, Rgb want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got[0], want.r, tolerance) << where;
    EXPECT_NEAR(got[1], want.g, tolerance) << where;
    EXPECT_NEAR(got[2], want.b, tolerance) << where;
    EXPECT_EQ(got[3], 255) << where;
}

struct VariantCase {
    const char* name;
    int components;
    fixtures::JpegOptions options;
};

class JpegVariantTest : public testing::TestWithParam<VariantCase> {};

TEST_P(JpegVariantTest, DecodesToOpaqueRgbMatchingTheSource) {
    const VariantCase& c = GetParam();
    constexpr int kWidth = 48, kHeight = 32;
    const Bytes jpeg = fixtures::EncodeJpeg(kWidth, kHeight, c.components, BlockSamples(kWidth, kHeight, c.components), c.options);
    ASSERT_FALSE(jpeg.empty());

    const picture::DecodeResult result = picture::DecodePicture(jpeg);
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.format, picture::Format::Jpeg);
    EXPECT_EQ(p.width, kWidth);
    EXPECT_EQ(p.height, kHeight);
    EXPECT_EQ(p.naturalWidth, kWidth);
    EXPECT_EQ(p.naturalHeight, kHeight);
    EXPECT_FALSE(p.hasAlpha);
    ASSERT_EQ(p.frames.size(), 1u);
    ASSERT_EQ(p.frames[0].rgba.size(), std::size_t{kWidth} * kHeight * 4);
    for (int by = 0; by < kHeight / kBlock; ++by) {
        for (int bx = 0; bx < kWidth / kBlock; ++bx) {
            // Samples the middle of the block, 8 pixels from its edges (8, 24 and 40 across),
            // where subsampled chroma has no neighbouring colour to blend with.
            const int x = bx * kBlock + kBlock / 2, y = by * kBlock + kBlock / 2;
            Rgb want = BlockColour(x, y);
            if (c.components == 1) want = Rgb{want.g, want.g, want.g};
            ExpectNear(fixtures::PixelAt(p.frames[0].rgba, kWidth, x, y), want, 6,
                       "block centre " + std::to_string(x) + "," + std::to_string(y));
        }
    }
    // The block centres leave most pixels untested, so alpha is checked throughout, at each fourth
    // byte from index 3.
    for (std::size_t i = 3; i < p.frames[0].rgba.size(); i += 4) ASSERT_EQ(p.frames[0].rgba[i], 255);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, JpegVariantTest,
    testing::Values(VariantCase{"Baseline", 3, {}}, VariantCase{"Progressive", 3, {.progressive = true}},
                    VariantCase{"BaselineFullChroma", 3, {.fullChroma = true}},
                    VariantCase{"Greyscale", 1, {}}, VariantCase{"GreyscaleProgressive", 1, {.progressive = true}},
                    VariantCase{"Cmyk", 4, {}}, VariantCase{"Ycck", 4, {.ycck = true}},
                    VariantCase{"CmykProgressive", 4, {.progressive = true}}),
    [](const testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

TEST(JpegTest, GreyscaleComesOutAsEqualChannels) {
    const Bytes jpeg = fixtures::EncodeJpeg(16, 16, 1, BlockSamples(16, 16, 1));
    const picture::DecodeResult result = picture::DecodePicture(jpeg);
    ASSERT_TRUE(result) << result.reason;
    const Bytes& rgba = result.picture->frames[0].rgba;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_EQ(rgba[i], rgba[i + 1]);
        ASSERT_EQ(rgba[i], rgba[i + 2]);
    }
}

TEST(JpegTest, CmykBlackChannelDarkensAsInvertedAdobeData) {
    // Inverted K = 128 is half ink: every channel becomes C*K/255.
    Bytes samples;
    for (int i = 0; i < 16 * 16; ++i) samples.insert(samples.end(), {200, 100, 50, 128});
    // 200 * 128 / 255 is about 100, and 100 and 50 give about 50 and 25. Quality 100 keeps the
    // loss within the tolerance of 3.
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeJpeg(16, 16, 4, samples, {.quality = 100}));
    ASSERT_TRUE(result) << result.reason;
    ExpectNear(fixtures::PixelAt(result.picture->frames[0].rgba, 16, 8, 8), Rgb{100, 50, 25}, 3, "centre");
}

TEST(JpegTest, ProgressiveDecodesToTheSamePixelsAsBaseline) {
    // Successive approximation refines the very same quantised coefficients.
    const Bytes baseline = fixtures::PatternJpeg(40, 24);
    const Bytes progressive = fixtures::PatternJpeg(40, 24, {.progressive = true});
    // If the option had no effect, the files would be equal and the pixel comparison below would
    // prove nothing.
    ASSERT_NE(baseline, progressive);
    const picture::DecodeResult a = picture::DecodePicture(baseline);
    const picture::DecodeResult b = picture::DecodePicture(progressive);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a.picture->frames[0].rgba, b.picture->frames[0].rgba);
}

TEST(JpegTest, TruncatedFileShowsItsDecodedTopAndKeepsFullSize) {
    constexpr int kWidth = 64, kHeight = 64;
    const Bytes full = fixtures::PatternJpeg(kWidth, kHeight, {.fullChroma = true});
    const picture::DecodeResult whole = picture::DecodePicture(full);
    ASSERT_TRUE(whole) << whole.reason;

    // Keeps 60% of the bytes; multiplying first matters, since 6 / 10 alone is zero in integers.
    // The decode has to succeed and still report 64x64.
    const picture::DecodeResult cut = picture::DecodePicture(fixtures::Truncated(full, full.size() * 6 / 10));
    ASSERT_TRUE(cut) << cut.reason;
    ASSERT_EQ(cut.picture->width, kWidth);
    ASSERT_EQ(cut.picture->height, kHeight);
    const Bytes& a = whole.picture->frames[0].rgba;
    const Bytes& b = cut.picture->frames[0].rgba;
    ASSERT_EQ(a.size(), b.size());
    const std::size_t rowBytes = kWidth * 4;
    // The first two MCU rows lie well inside the first 60% of a uniformly busy image.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 16 * rowBytes, b.begin())) << "top rows differ";
    // The last row must differ, or the cut removed nothing and the test would be looking at an
    // intact picture.
    EXPECT_FALSE(std::equal(a.end() - rowBytes, a.end(), b.end() - rowBytes)) << "the missing bottom was not missing";
    for (std::size_t i = 3; i < b.size(); i += 4) ASSERT_EQ(b[i], 255);
}

TEST(JpegTest, FileCutInsideTheHeaderFails) {
    const Bytes full = fixtures::PatternJpeg(32, 32);
    // Too little is left to decode any row, so unlike the cut above this is a failure rather than
    // a partial picture.
    const picture::DecodeResult result = picture::DecodePicture(fixtures::Truncated(full, 100));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("jpeg: "));
}

TEST(JpegTest, DecoderErrorsFailSilently) {
    Bytes jpeg = fixtures::PatternJpeg(16, 16);
    // Claim two components in the frame header: libjpeg gives up.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        // 0xFFC0 opens a baseline frame header. The marker and length take 2 bytes each, precision
        // 1 and the size 4, which puts the component count at offset 9. The segment length still
        // fits three components, so a count of two contradicts it.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 9] = 2;
            break;
        }
    }
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const picture::DecodeResult result = picture::DecodePicture(jpeg);
    // Both captures end before the first EXPECT, so a failure message is printed rather than
    // swallowed. They are needed because libjpeg's stock handlers write to stderr.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("jpeg: "));
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(JpegTest, WarningsOnDamagedDataPrintNothing) {
    const Bytes full = fixtures::PatternJpeg(32, 32);
    testing::internal::CaptureStderr();
    // Running out of scan data is a warning in libjpeg, not an error, so half a file must still
    // give a picture while the message stays hidden.
    const picture::DecodeResult result = picture::DecodePicture(fixtures::Truncated(full, full.size() / 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(result) << result.reason;
}

TEST(JpegTest, ExcessiveScanCountIsRefused) {
    // 704 legal scans over one tiny image: the shape of a decoder denial-of-service.
    const Bytes jpeg = fixtures::EncodeJpeg(8, 8, 1, Bytes(64, 77), {.everyScan = true});
    ASSERT_FALSE(jpeg.empty());
    const picture::DecodeResult result = picture::DecodePicture(jpeg);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("more than 500 scans"));
}

struct ScaleCase {
    const char* name;
    picture::DecodeHint hint;
    int width, height;
};

class JpegScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(JpegScaleTest, ChoosesTheSmallestScaleCoveringTheHint) {
    // Static, so the image is encoded once and reused across the whole parameter list.
    static const Bytes jpeg = fixtures::EncodeJpeg(800, 600, 3, BlockSamples(800, 600, 3));
    const ScaleCase& c = GetParam();
    const picture::DecodeResult result = picture::DecodePicture(jpeg, c.hint);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, c.width);
    EXPECT_EQ(result.picture->height, c.height);
    EXPECT_EQ(result.picture->naturalWidth, 800);
    EXPECT_EQ(result.picture->naturalHeight, 600);
    EXPECT_EQ(result.picture->frames[0].rgba.size(), std::size_t(c.width) * std::size_t(c.height) * 4);
}

// Scales are eighths of 800x600, and the smallest one reaching both sides of the hint wins. 1/8 is
// 100x75, so asking for 101 across or 76 down moves on to 2/8, 200x150. A zero or negative side
// asks for nothing: {0, 300} needs 4/8, as 3/8 is only 225 high. Hints beyond 7/8 end at full
// size, and nothing is enlarged.
INSTANTIATE_TEST_SUITE_P(
    Hints, JpegScaleTest,
    testing::Values(ScaleCase{"NoHint", {0, 0}, 800, 600}, ScaleCase{"ExactlyOneEighth", {100, 75}, 100, 75},
                    ScaleCase{"JustOverOneEighth", {101, 75}, 200, 150},
                    ScaleCase{"HeightDecides", {100, 76}, 200, 150}, ScaleCase{"TwoEighths", {150, 100}, 200, 150},
                    ScaleCase{"ThreeEighthsByWidth", {300, 0}, 300, 225},
                    ScaleCase{"FourEighthsByHeight", {0, 300}, 400, 300},
                    ScaleCase{"FiveEighths", {500, 1}, 500, 375},
                    ScaleCase{"SevenEighths", {700, 525}, 700, 525}, ScaleCase{"AlmostNatural", {799, 1}, 800, 600},
                    ScaleCase{"LargerThanNatural", {1000, 1000}, 800, 600},
                    ScaleCase{"WidthLargerThanNatural", {900, 10}, 800, 600},
                    ScaleCase{"NegativeMeansNone", {-5, -5}, 800, 600}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(JpegScaleTest, ScaledSizesRoundUp) {
    const Bytes jpeg = fixtures::PatternJpeg(801, 601);
    // An eighth of 801 is 100.125 and of 601 is 75.125, so the sides become 101 and 76 rather than
    // being cut to the hint.
    const picture::DecodeResult result = picture::DecodePicture(jpeg, {100, 75});
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 101);
    EXPECT_EQ(result.picture->height, 76);
    EXPECT_EQ(result.picture->naturalWidth, 801);
    EXPECT_EQ(result.picture->naturalHeight, 601);
}

TEST(JpegScaleTest, ScaledPixelsStillShowThePicture) {
    const Bytes jpeg = fixtures::EncodeJpeg(256, 128, 3, BlockSamples(256, 128, 3), {.quality = 95});
    // The hint is a quarter of each side, which the 2/8 scale meets exactly.
    const picture::DecodeResult result = picture::DecodePicture(jpeg, {64, 32});
    ASSERT_TRUE(result) << result.reason;
    ASSERT_EQ(result.picture->width, 64);
    // Each 16-pixel block became 4 pixels; its centre keeps the colour.
    for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 16; ++bx) {
            // Offset 2 is the middle of a 4-pixel block. Its neighbours are only two pixels away,
            // which the wider tolerance of 12 allows for.
            ExpectNear(fixtures::PixelAt(result.picture->frames[0].rgba, 64, bx * 4 + 2, by * 4 + 2),
                       BlockColour(bx * kBlock, by * kBlock), 12, "block " + std::to_string(bx) + "," + std::to_string(by));
        }
    }
}

TEST(JpegScaleTest, OtherFormatsIgnoreTheHint) {
    const picture::DecodeResult result = picture::DecodePicture(fixtures::PatternPng(64, 64), {8, 8});
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 64);
    EXPECT_EQ(result.picture->naturalWidth, 64);
}

}  // namespace
