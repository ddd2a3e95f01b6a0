/*
 * Encodes synthetic PNG files over a range of colour types and bit depths, decodes them with
 * picture::DecodePicture and compares the pixels with separately computed RGBA values. Sample is
 * the shared source: Build packs its values into rows for the encoder, and Expected converts the
 * same values to eight bits through To8. Other tests add a chunk, corrupt a checksum, cut the data
 * or supply a zlib stream of the wrong length, then check the reason, the pixels or the largest
 * allocation made while decoding.
 */
#include <cmath>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using testing::HasSubstr;

enum class Trns { None, Palette, Colour };

struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    bool interlaced = false;
    Trns trns = Trns::None;
};

constexpr int kWidth = 13, kHeight = 11;  // odd, and tall enough for every interlace pass

// Samples per pixel by PNG colour type: 2 is RGB, 4 grey with alpha, 6 RGBA. Grey (0) and palette
// indices (3) take the default of one.
int Channels(int colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// Sample c of pixel (x, y) at the file's bit depth.
unsigned Sample(int x, int y, int c, int bitDepth) {
    const unsigned max = (1u << bitDepth) - 1;
    const unsigned v = static_cast<unsigned>(x * 2749 + y * 1433 + c * 6007 + (x * y) * 97);
    // Multiplying by an odd number modulo 65536 keeps distinct values distinct and fills both
    // bytes: 1 becomes 0x9E37. Lower depths take the remainder, so the result stays within 0 to
    // max and can serve as a palette index.
    return bitDepth == 16 ? (v * 40503u) & max : v % (max + 1);
}

std::uint8_t To8(unsigned v, int bitDepth) {
    // Adding half the divisor does the rounding: 32768 gives 8388607 / 65535 = 128, where plain
    // division would give 127. The largest product still fits in 32 bits.
    if (bitDepth == 16) return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);  // rounded, not truncated
    // 255 is a multiple of 1, 3, 15 and 255, so nothing is lost at depths 1, 2, 4 and 8; a 2-bit
    // sample of 1 becomes 85.
    return static_cast<std::uint8_t>(v * 255 / ((1u << bitDepth) - 1));
}

// One entry for each index the depth can express, so no sample points past the end. Green differs
// in each entry, which exposes a wrong index even where red or blue wraps round.
std::vector<Rgb> TestPalette(int bitDepth) {
    std::vector<Rgb> palette;
    for (int i = 0; i < (1 << bitDepth); ++i) {
        palette.push_back(Rgb{static_cast<std::uint8_t>(i * 7 + 3), static_cast<std::uint8_t>(255 - i),
                              static_cast<std::uint8_t>(i * 31)});
    }
    return palette;
}

// The colour the tRNS chunk marks transparent: that of pixel (0, 0), which therefore occurs.
std::vector<unsigned> TransparentSample(const PngCase& c) {
    std::vector<unsigned> v;
    // Kept at file depth, unscaled, as tRNS stores it. For 8-bit RGB this gives (0, 119, 238).
    for (int ch = 0; ch < Channels(c.colorType); ++ch) v.push_back(Sample(0, 0, ch, c.bitDepth));
    return v;
}

fixtures::PngImage Build(const PngCase& c) {
    fixtures::PngImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.colorType = c.colorType;
    image.bitDepth = c.bitDepth;
    image.interlaced = c.interlaced;
    const int channels = Channels(c.colorType);
    for (int y = 0; y < kHeight; ++y) {
        // The row length is computed from the image, so size, colour type and depth have to be set
        // before this. The zero fill matters because samples below 16 bits are OR-ed in.
        Bytes row(fixtures::PngRowBytes(image), 0);
        for (int x = 0; x < kWidth; ++x) {
            for (int ch = 0; ch < channels; ++ch) {
                const unsigned v = Sample(x, y, ch, c.bitDepth);
                const std::size_t bit = (static_cast<std::size_t>(x) * channels + ch) * c.bitDepth;
                if (c.bitDepth == 16) {
                    row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
                    row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
                } else {
                    // PNG packs samples from the high bit down. At depth 2, pixel 1 starts at bit
                    // 2 and is shifted by 8 - 2 - 2 = 4, into bits 5 and 4; at depth 8 the shift
                    // is 0.
                    row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << (8 - c.bitDepth - bit % 8)));
                }
            }
        }
        // Rows go in from top to bottom even for interlaced cases; splitting them into passes is
        // left to the encoder.
        image.rows.insert(image.rows.end(), row.begin(), row.end());
    }
    if (c.colorType == 3) image.palette = TestPalette(c.bitDepth);
    // A 4-entry palette gets three alphas, 0, 37 and 74, and index 3 gets none.
    if (c.trns == Trns::Palette) {
        // Shorter than the palette: entries past its end stay opaque.
        for (std::size_t i = 0; i < image.palette.size() / 2 + 1; ++i) image.paletteAlpha.push_back(static_cast<std::uint8_t>(i * 37));
    }
    if (c.trns == Trns::Colour) {
        for (unsigned v : TransparentSample(c)) image.trnsColour.push_back(static_cast<std::uint16_t>(v));
    }
    return image;
}

std::array<std::uint8_t, 4> Expected(const PngCase& c, const fixtures::PngImage& image, int x, int y) {
    const int channels = Channels(c.colorType);
    std::vector<unsigned> s;
    for (int ch = 0; ch < channels; ++ch) s.push_back(Sample(x, y, ch, c.bitDepth));
    if (c.colorType == 3) {
        const Rgb colour = image.palette[s[0]];
        const std::uint8_t alpha = s[0] < image.paletteAlpha.size() ? image.paletteAlpha[s[0]] : 255;
        return {colour.r, colour.g, colour.b, alpha};
    }
    std::uint8_t alpha = 255;
    // The match uses unscaled samples of all channels: at 16 bits a neighbouring value can round
    // to the same byte and must still come out opaque.
    if (c.trns == Trns::Colour && s == TransparentSample(c)) alpha = 0;
    if (c.colorType == 4) alpha = To8(s[1], c.bitDepth);
    if (c.colorType == 6) alpha = To8(s[3], c.bitDepth);
    if (c.colorType == 0 || c.colorType == 4) {
        const std::uint8_t g = To8(s[0], c.bitDepth);
        return {g, g, g, alpha};
    }
    return {To8(s[0], c.bitDepth), To8(s[1], c.bitDepth), To8(s[2], c.bitDepth), alpha};
}

class PngVariantTest : public testing::TestWithParam<PngCase> {};

// Straight means colour is not multiplied by alpha: palette entry 0 with alpha 0 is still expected
// as 3, 255, 0. hasAlpha is expected even for files without transparency, such as Rgb8.
TEST_P(PngVariantTest, ConvertsToStraightEightBitRgba) {
    const PngCase& c = GetParam();
    const fixtures::PngImage image = Build(c);
    const Bytes png = fixtures::EncodePng(image);
    ASSERT_FALSE(png.empty());

    const picture::DecodeResult result = picture::DecodePicture(png);
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.format, picture::Format::Png);
    EXPECT_TRUE(p.hasAlpha);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    EXPECT_EQ(p.naturalWidth, kWidth);
    EXPECT_EQ(p.naturalHeight, kHeight);
    ASSERT_EQ(p.frames.size(), 1u);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(fixtures::PixelAt(p.frames[0].rgba, kWidth, x, y), Expected(c, image, x, y))
                << "pixel " << x << "," << y;
        }
    }
}

// Trns::Palette goes only with colour type 3 and Trns::Colour only with 0 and 2; types 4 and 6
// carry their own alpha, and PNG forbids tRNS there.
INSTANTIATE_TEST_SUITE_P(
    ColourTypes, PngVariantTest,
    testing::Values(PngCase{"Grey1", 0, 1}, PngCase{"Grey2", 0, 2}, PngCase{"Grey4", 0, 4}, PngCase{"Grey8", 0, 8},
                    PngCase{"Grey16", 0, 16}, PngCase{"Grey8Trns", 0, 8, false, Trns::Colour},
                    PngCase{"Grey2Trns", 0, 2, false, Trns::Colour}, PngCase{"Grey16Trns", 0, 16, false, Trns::Colour},
                    PngCase{"GreyAlpha8", 4, 8}, PngCase{"GreyAlpha16", 4, 16}, PngCase{"Rgb8", 2, 8},
                    PngCase{"Rgb16", 2, 16}, PngCase{"Rgb8Trns", 2, 8, false, Trns::Colour},
                    PngCase{"Rgb16Trns", 2, 16, false, Trns::Colour}, PngCase{"Rgba8", 6, 8}, PngCase{"Rgba16", 6, 16},
                    PngCase{"Palette1", 3, 1}, PngCase{"Palette2", 3, 2}, PngCase{"Palette4", 3, 4},
                    PngCase{"Palette8", 3, 8}, PngCase{"Palette8Trns", 3, 8, false, Trns::Palette},
                    PngCase{"Palette2Trns", 3, 2, false, Trns::Palette}, PngCase{"InterlacedRgba8", 6, 8, true},
                    PngCase{"InterlacedPalette2Trns", 3, 2, true, Trns::Palette},
                    PngCase{"InterlacedGrey16", 0, 16, true}, PngCase{"InterlacedGrey1", 0, 1, true}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

TEST(PngTest, GammaChunkDoesNotChangeThePixels) {
    const Bytes plain = fixtures::PatternPng(9, 5);
    Bytes gamma(4);
    // gAMA holds the exponent times 100000 as a big-endian integer.
    fixtures::PutU32be(gamma, 0, 45455);  // 1/2.2
    const Bytes withGamma = fixtures::WithChunkAfterIhdr(plain, fixtures::PngChunk("gAMA", gamma));
    const picture::DecodeResult a = picture::DecodePicture(plain);
    const picture::DecodeResult b = picture::DecodePicture(withGamma);
    ASSERT_TRUE(a && b) << b.reason;
    EXPECT_EQ(a.picture->frames[0].rgba, b.picture->frames[0].rgba);
}

struct CrcCase {
    const char* name;
    const char* chunk;
};

class PngCrcTest : public testing::TestWithParam<CrcCase> {};

TEST_P(PngCrcTest, BadChecksumMeansNoPicture) {
    fixtures::PngImage image = Build(PngCase{"", 2, 8});
    image.textChunk = true;
    Bytes png = fixtures::EncodePng(image);
    const std::size_t at = fixtures::FindPngChunk(png, GetParam().chunk);
    ASSERT_NE(at, std::string::npos);
    // The offset found is that of the big-endian length, whose low two bytes suffice for chunks
    // under 64 KiB. Length, type and data precede the CRC, so for the 13 bytes of IHDR the flipped
    // byte is at + 21.
    const std::size_t length = (std::size_t{png[at + 2]} << 8) | png[at + 3];
    png[at + 8 + length] ^= 0x01;  // first CRC byte

    const picture::DecodeResult result = picture::DecodePicture(png);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("png: "));
    EXPECT_THAT(result.reason, HasSubstr("CRC"));
}

INSTANTIATE_TEST_SUITE_P(Chunks, PngCrcTest,
                         testing::Values(CrcCase{"Header", "IHDR"}, CrcCase{"ImageData", "IDAT"},
                                         CrcCase{"AncillaryText", "tEXt"}),
                         [](const testing::TestParamInfo<CrcCase>& info) { return std::string(info.param.name); });

TEST(PngTest, TruncatedImageDataFails) {
    const Bytes png = fixtures::PatternPng(32, 32);
    const std::size_t idat = fixtures::FindPngChunk(png, "IDAT");
    // After 8 bytes of length and type, the cut falls 32 bytes into the chunk's contents.
    const picture::DecodeResult result = picture::DecodePicture(fixtures::Truncated(png, idat + 40));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("png: "));
}

TEST(PngTest, CompressedChunkBombsAreSkipped) {
    // 64 MiB of zeros behind a few kilobytes, as an ICC profile and as compressed text.
    const Bytes zeros = fixtures::DeflatedZeros(64u << 20);
    auto behind = [&zeros](std::string_view head) {  // keyword, NUL, compression method 0, then the stream
        Bytes chunk(head.size() + zeros.size());
        std::copy(head.begin(), head.end(), chunk.begin());
        std::copy(zeros.begin(), zeros.end(), chunk.begin() + static_cast<std::ptrdiff_t>(head.size()));
        return chunk;
    };
    // The explicit lengths keep both NULs, 4 + 2 and 7 + 2 bytes. Built from the bare literal, the
    // view would stop at the first NUL.
    const Bytes iccp = behind(std::string_view("bomb\0\0", 6));
    const Bytes ztxt = behind(std::string_view("Comment\0\0", 9));
    const Bytes plain = fixtures::PatternPng(5, 5);
    for (const Bytes& bombed : {fixtures::WithChunkAfterIhdr(plain, fixtures::PngChunk("iCCP", iccp)),
                                fixtures::WithChunkAfterIhdr(plain, fixtures::PngChunk("zTXt", ztxt))}) {
        const picture::DecodeResult result = picture::DecodePicture(bombed);
        // These chunks are ancillary, so they must not cost the image: decoding has to succeed
        // with the pixels of the unmodified file.
        ASSERT_TRUE(result) << result.reason;
        EXPECT_EQ(result.picture->frames[0].rgba, picture::DecodePicture(plain).picture->frames[0].rgba);
    }
}

TEST(PngTest, ImageDataInflatingPastTheImageTakesNoMoreMemory) {
    // A 16x16 grey image whose zlib stream goes on to 64 MiB: the surplus is never inflated into memory.
    const Bytes png = fixtures::HandMadePng(16, 16, 0, 8, fixtures::DeflatedZeros(64u << 20));
    // Reset only once the test file is built, so the figure covers the decode and not the
    // fixture's own buffers.
    fixtures::ResetLargestAllocation();
    const picture::DecodeResult result = picture::DecodePicture(png);
    EXPECT_LT(fixtures::LargestAllocation(), 1u << 20);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 16);
    // The image needs 16 rows of one filter byte and 16 samples, 272 bytes in all. Checking the
    // last pixel shows that the rows were filled to the end.
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 16, 15, 15), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(PngTest, TooLittleImageDataForTheDeclaredSizeFailsBeforeAllocating) {
    // 4000x4000 is within the budget, but 30 bytes of deflate cannot make 48 MB of rows.
    const Bytes png = fixtures::HandMadePng(4000, 4000, 2, 8, fixtures::DeflatedZeros(1000));
    fixtures::ResetLargestAllocation();
    const picture::DecodeResult result = picture::DecodePicture(png);
    // Rows with their filter bytes would take 4000 * 12001 = 48,004,000 bytes, so allocating them
    // before the refusal breaks this limit even if the reason is right. Deflate expands by roughly
    // 1032 to 1 at most, which lets the compressed length alone rule the size out.
    EXPECT_LT(fixtures::LargestAllocation(), 1u << 20);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("too short"));
}

}  // namespace
