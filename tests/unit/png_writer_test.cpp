#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture/png_write.h"
#include "picture_fixtures.h"

namespace {

struct Words {
    int width, height;
    std::size_t stride;
    std::vector<std::uint32_t> pixels;
};

// Colour from the shared pattern, junk in the alpha byte and in the padding past each row.
Words Pattern(int width, int height, std::size_t stride)
{
    Words w{width, height, stride, std::vector<std::uint32_t>(stride * static_cast<std::size_t>(height), 0xDEADBEEF)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const fixtures::Rgb c = fixtures::Pattern(x, y);
            w.pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                (std::uint32_t(x * 13 + y) << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    return w;
}

struct PngCase {
    int width, height;
    std::size_t stride;
    picture::PngCompression compression;
};

class PngWriterTest : public testing::TestWithParam<PngCase> {};

TEST_P(PngWriterTest, WritesOpaqueEightBitRgbThatDecodesToTheSamePixels)
{
    const PngCase& c = GetParam();
    const Words words = Pattern(c.width, c.height, c.stride);
    const picture::PngResult png = picture::EncodePngRgb(c.width, c.height, words.pixels.data(), c.stride, c.compression);
    ASSERT_TRUE(png.reason.empty()) << png.reason;
    // IHDR: width, height, bit depth 8, colour type 2 (RGB, no alpha), no interlace.
    const picture::PictureBytes& b = png.bytes;
    ASSERT_GT(b.size(), 33u);
    EXPECT_EQ((b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19], c.width);
    EXPECT_EQ((b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23], c.height);
    EXPECT_EQ(b[24], 8);
    EXPECT_EQ(b[25], 2);
    EXPECT_EQ(b[28], 0);

    const picture::DecodeResult back = picture::DecodePicture(b);
    ASSERT_TRUE(back) << back.reason;
    const std::vector<std::uint8_t>& rgba = back.picture->frames.front().rgba;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const fixtures::Rgb want = fixtures::Pattern(x, y);
            const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 4;
            ASSERT_EQ(rgba[at], want.r) << x << "," << y;
            ASSERT_EQ(rgba[at + 1], want.g) << x << "," << y;
            ASSERT_EQ(rgba[at + 2], want.b) << x << "," << y;
            ASSERT_EQ(rgba[at + 3], 255) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    SizesStridesAndLevels, PngWriterTest,
    testing::Values(PngCase{1, 1, 1, {}}, PngCase{5, 3, 8, {}}, PngCase{64, 17, 64, {0, 0x08}},
                    PngCase{64, 17, 70, {9, 0xF8}}, PngCase{300, 40, 300, picture::PictureFileCompression()},
                    // Several strips deflated apart: 700 rows on four threads, 200 on three with Paeth alone.
                    PngCase{300, 700, 300, {6, 0xF8, 4}}, PngCase{37, 200, 40, {6, 0x80, 3}},
                    PngCase{64, 1000, 64, {1, 0xF8, 8}}));

TEST(PngWriter, RefusesWhatIsNoPicture)
{
    const std::uint32_t pixel = 0;
    EXPECT_TRUE(picture::EncodePngRgb(0, 1, &pixel, 1).bytes.empty());
    EXPECT_FALSE(picture::EncodePngRgb(1, 0, &pixel, 1).reason.empty());
    EXPECT_FALSE(picture::EncodePngRgb(2, 1, &pixel, 1).reason.empty());  // stride shorter than a row
    EXPECT_FALSE(picture::EncodePngRgb(1, 1, nullptr, 1).reason.empty());
}

}  // namespace
