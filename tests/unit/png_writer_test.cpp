/*
 * Encodes 32-bit pixel buffers with EncodePngRgb and decodes the files again to compare colours.
 * One suite covers sizes, strides and compression settings and reads the header bytes directly;
 * another draws larger pictures of several kinds and holds the file size against one from the
 * fixture encoder for a range of thread counts. Both build a buffer of words first, encode it,
 * require an empty reason and only then look at the bytes. A last test covers arguments that must
 * be refused.
 */
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture/png_write.h"
#include "picture_fixtures.h"

namespace {

// Pixels lie row by row, one word each. The stride counts words, not bytes, and may exceed the
// width, so pixel (x, y) is at y * stride + x.
struct Words {
    int width, height;
    std::size_t stride;
    std::vector<std::uint32_t> pixels;
};

// Colour from the shared pattern, junk in the alpha byte and in the padding past each row.
Words Pattern(int width, int height, std::size_t stride)
{
    // Everything starts as 0xDEADBEEF and only the first width words of a row are overwritten. At
    // width 5 and stride 8, three junk words remain per row and would show up as wrong colours if
    // the writer ignored the stride.
    Words w{width, height, stride, std::vector<std::uint32_t>(stride * static_cast<std::size_t>(height), 0xDEADBEEF)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const fixtures::Rgb c = fixtures::Pattern(x, y);
            w.pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
                (std::uint32_t(x * 13 + y) << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    return w;
}

// The third number in compression is the thread count; where it is left out, the struct's own
// default applies.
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
    // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, checksum 4),
    // so the indices read below exist only past 33 bytes.
    ASSERT_GT(b.size(), 33u);
    // PNG stores numbers with the high byte first, and the IHDR data starts at 8 + 4 + 4 = 16. A
    // width of 300 reads 0, 0, 1, 44.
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
            // Decoded rows are packed without padding, so the width is used here and not the
            // stride: at width 5, pixel (2, 1) starts at (5 + 2) * 4 = 28.
            const std::size_t at = (static_cast<std::size_t>(y) * c.width + x) * 4;
            ASSERT_EQ(rgba[at], want.r) << x << "," << y;
            ASSERT_EQ(rgba[at + 1], want.g) << x << "," << y;
            ASSERT_EQ(rgba[at + 2], want.b) << x << "," << y;
            // Fails if the junk in the top byte of the source words leaks into the file.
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

// Pictures of the kinds the post shows, at the 3x picture's size and at the window's.
enum class Kind { Flat, Text, Photo, Page };

// Starts from an all-white picture with no row padding and draws over it according to the kind;
// Flat stays white. Text gets dark marks, Photo a noisy gradient, and Page the gradient in its top
// quarter with coloured marks below.
Words Picture(Kind kind, int width, int height)
{
    Words w{width, height, static_cast<std::size_t>(width), std::vector<std::uint32_t>(std::size_t(width) * height, 0xFFFFFFFF)};
    std::uint32_t noise = 7;
    // A linear congruential generator on wrapping 32-bit arithmetic. The fixed start value makes
    // each picture the same on every run, which the size comparison relies on, and the top byte is
    // taken because the low bits of such a generator repeat quickly.
    const auto next = [&] { return (noise = noise * 1664525u + 1013904223u) >> 24; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t& p = w.pixels[std::size_t(y) * width + x];
            // Lines of glyph-like marks: dark strokes in cells of 12 x 20 pixels, blank line gaps.
            const bool ink = (y % 60) < 36 && ((x / 12 * 7 + y / 60 * 3) % 5 != 0) && ((x % 12) < 2 || (y % 60) % 9 < 2);
            // A gradient across for v and down for u, each with noise of 0 to 15. The mask wraps
            // values past 255: at the right edge 254 + 15 = 269 becomes 13.
            const std::uint32_t v = (x * 255 / width + (next() & 15)) & 255, u = (y * 255 / height + (next() & 15)) & 255;
            const std::uint32_t photo = 0xFF000000u | (v << 16) | (u << 8) | ((v + u) / 2);
            if (kind == Kind::Text && ink)
                p = 0xFF202020;
            else if (kind == Kind::Photo || (kind == Kind::Page && y < height / 4))
                p = photo;
            else if (kind == Kind::Page && ink)
                p = 0xFF576B95;
        }
    return w;
}

// The description goes into failure messages only, so it may contain spaces; the instances are
// named by their index.
struct SizeCase {
    const char* what;
    Kind kind;
    int width, height;
};

class PngFileSizeTest : public testing::TestWithParam<SizeCase> {};

// The writer deflates in strips on several threads; each seam costs bytes, so a flat or small picture must not
// get so many that its file grows past the one libpng writes at its defaults.
TEST_P(PngFileSizeTest, NoLargerThanLibpngDefaultsOnAnyNumberOfThreads)
{
    const SizeCase& c = GetParam();
    const Words words = Picture(c.kind, c.width, c.height);
    fixtures::PngImage image;
    image.width = c.width;
    image.height = c.height;
    image.colorType = 2;
    // Repacks each word as red, green, blue and drops the top byte, so both encoders are given the
    // same colours.
    for (const std::uint32_t p : words.pixels)
        image.rows.insert(image.rows.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
    const std::size_t libpng = fixtures::EncodePng(image).size();
    ASSERT_GT(libpng, 0u);
    // The file can differ with the number of strips, so the limit and the pixels are checked anew
    // for each thread count.
    for (const int threads : {1, 2, 3, 4, 8}) {
        const picture::PngResult png =
            picture::EncodePngRgb(c.width, c.height, words.pixels.data(), words.stride, {6, 0xF8, threads});
        ASSERT_TRUE(png.reason.empty()) << png.reason;
        EXPECT_LE(png.bytes.size(), libpng) << c.what << " on " << threads << " threads";
        const picture::DecodeResult back = picture::DecodePicture(png.bytes);
        ASSERT_TRUE(back) << back.reason;
        const std::vector<std::uint8_t>& rgba = back.picture->frames.front().rgba;
        // Samples pixels to keep the test quick: 1176 * 2124 pixels give 2506 comparisons. 997
        // shares no factor with the widths used, so the samples wander over the columns instead of
        // staying in a few.
        for (std::size_t i = 0; i < words.pixels.size(); i += 997)
            ASSERT_EQ((std::uint32_t{rgba[4 * i]} << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2],
                      words.pixels[i] & 0xFFFFFF) << c.what << " pixel " << i << " on " << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngFileSizeTest,
                         testing::Values(SizeCase{"flat page at 3x", Kind::Flat, 1176, 2124},
                                         SizeCase{"text at 3x", Kind::Text, 1176, 2124},
                                         SizeCase{"photograph at 3x", Kind::Photo, 1176, 2124},
                                         SizeCase{"page with a photograph at 3x", Kind::Page, 1176, 2124},
                                         SizeCase{"page at 1x", Kind::Page, 392, 708},
                                         SizeCase{"photograph at 1x", Kind::Photo, 392, 708}));

// A refusal shows as empty bytes or a reason, not as an exception. Only one word stands behind the
// pointer, so the 2x1 request must be turned down before its second pixel is read.
TEST(PngWriter, RefusesWhatIsNoPicture)
{
    const std::uint32_t pixel = 0;
    EXPECT_TRUE(picture::EncodePngRgb(0, 1, &pixel, 1).bytes.empty());
    EXPECT_FALSE(picture::EncodePngRgb(1, 0, &pixel, 1).reason.empty());
    EXPECT_FALSE(picture::EncodePngRgb(2, 1, &pixel, 1).reason.empty());  // stride shorter than a row
    EXPECT_FALSE(picture::EncodePngRgb(1, 1, nullptr, 1).reason.empty());
}

}  // namespace
