/*
 * Tests the 24-bit BMP writer, picture::EncodeBmp24, together with its row size helper
 * Bmp24RowStride. Source pixels are 32-bit words with red in bits 16-23, green in 8-15 and blue in
 * 0-7; the top byte is noise that must not reach the output. Some tests compare raw bytes at fixed
 * header offsets through U32 and U16, while the round trip feeds the written file to
 * picture::DecodePicture and compares it with fixtures::Pattern. Arguments that cannot be written
 * are expected to give an empty buffer.
 */
#include <string>

#include <gtest/gtest.h>

#include "picture/bmp.h"
#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;

// Assembles the value byte by byte, lowest byte first, so the result does not depend on the host's
// byte order. The at() calls throw on a short buffer instead of reading past it. Bytes 36 00 00 00
// give 54.
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} | (std::uint32_t{b.at(at + 1)} << 8) | (std::uint32_t{b.at(at + 2)} << 16) |
           (std::uint32_t{b.at(at + 3)} << 24);
}

std::uint16_t U16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// strideWords must be at least width, or rows would overlap and the last one would run past the
// vector. Words between width and strideWords keep 0xDEADBEEF, so a writer that reads the gap
// produces visibly wrong pixels.
std::vector<std::uint32_t> PatternWords(int width, int height, std::size_t strideWords) {
    std::vector<std::uint32_t> words(strideWords * static_cast<std::size_t>(height), 0xDEADBEEF);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const fixtures::Rgb c = fixtures::Pattern(x, y);
            // The alpha byte is junk on purpose: the writer must ignore it.
            words[static_cast<std::size_t>(y) * strideWords + static_cast<std::size_t>(x)] =
                (std::uint32_t(x * 41 + y) << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    }
    return words;
}

struct StrideCase {
    int width;
    std::size_t stride;
};

class Bmp24RowStrideTest : public testing::TestWithParam<StrideCase> {};

TEST_P(Bmp24RowStrideTest, PadsRowsToWholeWords) {
    EXPECT_EQ(picture::Bmp24RowStride(GetParam().width), GetParam().stride);
}

// A row takes width * 3 bytes rounded up to a multiple of 4: width 5 gives 15, stored as 16, while
// width 4 gives 12 and needs no padding. Zero and negative widths must yield 0.
INSTANTIATE_TEST_SUITE_P(Widths, Bmp24RowStrideTest,
                         testing::Values(StrideCase{1, 4}, StrideCase{2, 8}, StrideCase{3, 12}, StrideCase{4, 12},
                                         StrideCase{5, 16}, StrideCase{7, 24}, StrideCase{8, 24}, StrideCase{392, 1176},
                                         StrideCase{393, 1180}, StrideCase{0, 0}, StrideCase{-3, 0}),
                         [](const testing::TestParamInfo<StrideCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in test names,
                             // so a minus sign has to be spelled out: -3 becomes "minus3wide".
                             return (info.param.width < 0 ? "minus" + std::to_string(-info.param.width)
                                                          : std::to_string(info.param.width)) + "wide";
                         });

TEST(EncodeBmp24Test, ExportSizeHeaderNumbers) {
    constexpr int kWidth = 392, kHeight = 708;
    const std::vector<std::uint32_t> pixels = PatternWords(kWidth, kHeight, kWidth);
    const Bytes bmp = picture::EncodeBmp24(kWidth, kHeight, pixels.data(), kWidth);
    // 54 header bytes plus 1176 * 708 = 832608 pixel bytes. It is an ASSERT because the unchecked
    // bmp[0] and bmp[1] below need the bytes to exist.
    ASSERT_EQ(bmp.size(), 832662u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), 832662u);   // file size
    EXPECT_EQ(U32(bmp, 6), 0u);        // reserved
    EXPECT_EQ(U32(bmp, 10), 54u);      // pixel offset
    EXPECT_EQ(U32(bmp, 14), 40u);      // info header size
    EXPECT_EQ(U32(bmp, 18), 392u);     // width
    EXPECT_EQ(U32(bmp, 22), 708u);     // height, positive: bottom-up
    EXPECT_EQ(U16(bmp, 26), 1u);       // planes
    EXPECT_EQ(U16(bmp, 28), 24u);      // bits per pixel
    EXPECT_EQ(U32(bmp, 30), 0u);       // compression
    EXPECT_EQ(U32(bmp, 34), 832608u);  // image size = 1176 * 708
    // The four remaining info header fields, at 38, 42, 46 and 50 (resolution and colour counts),
    // must be zero.
    for (std::size_t at = 38; at < 54; at += 4) EXPECT_EQ(U32(bmp, at), 0u) << "field at " << at;
}

TEST(EncodeBmp24Test, OddWidthFileIsExactlyBottomUpBgrWithZeroPadding) {
    // 3x2: stride 12 = 9 pixel bytes + 3 padding bytes.
    const std::uint32_t pixels[] = {0xFF102030, 0x00405060, 0x12708090,  // top row
                                    0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
    const Bytes bmp = picture::EncodeBmp24(3, 2, pixels, 3);
    ASSERT_EQ(bmp.size(), 54u + 24u);
    const Bytes rows(bmp.begin() + 54, bmp.end());
    // Each word comes out as blue, green, red: 0xFFA0B0C0 becomes C0 B0 A0. The top row has three
    // different alpha bytes, none of which may appear.
    const Bytes expected = {0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0, 0x03, 0x02, 0x01, 0, 0, 0,   // bottom row first
                            0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0, 0, 0};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(U32(bmp, 34), 24u);
}

TEST(EncodeBmp24Test, SourceStrideWiderThanTheImageIsHonoured) {
    // Eight words per row leave three junk words after each five pixels. A writer stepping by
    // width would start its second row on the first of them, and the two files would differ.
    const std::vector<std::uint32_t> padded = PatternWords(5, 3, 8);
    const std::vector<std::uint32_t> tight = PatternWords(5, 3, 5);
    EXPECT_EQ(picture::EncodeBmp24(5, 3, padded.data(), 8), picture::EncodeBmp24(5, 3, tight.data(), 5));
}

class EncodeBmp24RoundTripTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(EncodeBmp24RoundTripTest, DecodingGivesBackEveryPixel) {
    const auto [width, height] = GetParam();
    const std::vector<std::uint32_t> pixels = PatternWords(width, height, static_cast<std::size_t>(width));
    const Bytes bmp = picture::EncodeBmp24(width, height, pixels.data(), static_cast<std::size_t>(width));
    ASSERT_EQ(bmp.size(), 54 + picture::Bmp24RowStride(width) * static_cast<std::size_t>(height));
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    ASSERT_TRUE(result) << result.reason;
    ASSERT_EQ(result.picture->width, width);
    ASSERT_EQ(result.picture->height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const fixtures::Rgb c = fixtures::Pattern(x, y);
            // Alpha is expected to be 255 although PatternWords put junk there, since a 24-bit
            // file has no room for it.
            ASSERT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, width, x, y),
                      (std::array<std::uint8_t, 4>{c.r, c.g, c.b, 255}))
                << x << "," << y;
        }
    }
}

// The widths cover each padding length: 1 needs one byte, 2 needs two, 3 needs three and 392 needs
// none.
INSTANTIATE_TEST_SUITE_P(Sizes, EncodeBmp24RoundTripTest,
                         testing::Values(std::pair{1, 1}, std::pair{2, 3}, std::pair{3, 2}, std::pair{5, 7},
                                         std::pair{17, 4}, std::pair{392, 708}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// The source is a single word, so the refusal has to come before pixels are read; the last case
// would otherwise need about 30 GB of output.
TEST(EncodeBmp24Test, RefusesWhatItCannotWrite) {
    const std::uint32_t pixel = 0xFF000000;
    EXPECT_TRUE(picture::EncodeBmp24(0, 1, &pixel, 1).empty());
    EXPECT_TRUE(picture::EncodeBmp24(1, 0, &pixel, 1).empty());
    EXPECT_TRUE(picture::EncodeBmp24(-1, 1, &pixel, 1).empty());
    EXPECT_TRUE(picture::EncodeBmp24(1, -1, &pixel, 1).empty());
    EXPECT_TRUE(picture::EncodeBmp24(1, 1, nullptr, 1).empty());
    EXPECT_TRUE(picture::EncodeBmp24(2, 1, &pixel, 1).empty()) << "stride shorter than a row";
    EXPECT_TRUE(picture::EncodeBmp24(100000, 100000, &pixel, 100000).empty()) << "over the budget";
}

}  // namespace
