// Declared sizes beyond kMaxPixels are refused before any pixel memory is taken.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using testing::HasSubstr;

// Far below any refused picture's pixel buffer (at least 256 MiB), far above bookkeeping.
constexpr std::size_t kSmallAllocation = 1u << 20;

// Changes the size a small JPEG declares while its compressed data stays that of 16x16. After the
// FF C0 marker come two length bytes and one precision byte, then height before width, both high
// byte first: 8200 is stored as 20 08.
Bytes JpegDeclaring(int width, int height) {
    Bytes jpeg = fixtures::PatternJpeg(16, 16);
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no SOF0 marker");
}

// Overwrites the size fields of a 2x2 file and leaves its pixel data alone. The cast keeps the
// two's complement bits, so -70000 is stored as 0xFFFEEE90 and still means top-down.
Bytes BmpDeclaring(std::int32_t width, std::int32_t height) {
    fixtures::DibImage layout;
    layout.width = 2;
    layout.height = 2;
    layout.pixel = [](int, int) { return 0u; };
    Bytes bmp = fixtures::EncodeBmp(layout);
    fixtures::PutU32le(bmp, 18, static_cast<std::uint32_t>(width));
    fixtures::PutU32le(bmp, 22, static_cast<std::uint32_t>(height));
    return bmp;
}

// The single frame is 1x1, so it is the logical screen that makes the picture large.
Bytes GifScreen(int width, int height) {
    fixtures::GifFrame frame;
    frame.width = frame.height = 1;
    frame.indices = {1};
    return fixtures::EncodeGif(width, height, {{0, 0, 0}, {255, 255, 255}}, {frame});
}

// The reverse of GifScreen: the screen stays 1x1 and the frame descriptor claims the size. The
// search starts after the 13 header bytes and the 6 bytes of the two-entry colour table, so colour
// bytes cannot be mistaken for the 0x2C marker.
Bytes GifFrame(int width, int height) {
    Bytes gif = GifScreen(1, 1);
    // Image descriptor: 0x2C, left, top, width, height (little-endian words).
    for (std::size_t i = 13 + 6; i + 9 < gif.size(); ++i) {
        if (gif[i] == 0x2C) {
            fixtures::PutU16le(gif, i + 5, static_cast<std::uint16_t>(width));
            fixtures::PutU16le(gif, i + 7, static_cast<std::uint16_t>(height));
            return gif;
        }
    }
    throw std::runtime_error("no image descriptor");
}

Bytes PcxDeclaring(int width, int height) {
    fixtures::PcxImage layout;
    layout.width = 2;
    layout.height = 2;
    layout.planes = 3;
    layout.pixel = [](int, int) { return 0u; };
    Bytes pcx = fixtures::EncodePcx(layout);
    // EncodePcx places the window at 10, 20; moving it to the origin lets the largest corner fit
    // in 16 bits. Corners are inclusive, so width 65535 is stored as 65534.
    fixtures::PutU16le(pcx, 4, 0);
    fixtures::PutU16le(pcx, 6, 0);
    fixtures::PutU16le(pcx, 8, static_cast<std::uint16_t>(width - 1));
    fixtures::PutU16le(pcx, 10, static_cast<std::uint16_t>(height - 1));
    // Raises the bytes per line along with the width, so the declared line is not shorter than one
    // byte per pixel.
    fixtures::PutU16le(pcx, 66, static_cast<std::uint16_t>(width));
    return pcx;
}

Bytes IconDeclaring(std::int32_t width, std::int32_t height) {
    fixtures::DibImage layout;
    layout.width = layout.height = 2;
    layout.pixel = [](int, int) { return 0u; };
    Bytes dib = fixtures::EncodeDib(layout, true);
    // An icon's DIB has no 14-byte file header, so width is at 4 and height at 8. The height
    // counts the colour rows and the mask rows, hence the doubling.
    fixtures::PutU32le(dib, 4, static_cast<std::uint32_t>(width));
    fixtures::PutU32le(dib, 8, static_cast<std::uint32_t>(2 * height));
    return fixtures::EncodeIcon(1, {fixtures::IconEntry{dib, 0, 0, 24}});
}

struct BudgetCase {
    const char* name;
    std::function<Bytes()> make;
};

class BudgetTest : public testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTest, OversizedPictureIsRefusedBeforeAllocating) {
    const Bytes bytes = GetParam().make();
    // Must come after the file is built: the DeflatedZeros helper alone takes a 1 MiB buffer,
    // which equals kSmallAllocation and would fail the comparison below.
    fixtures::ResetLargestAllocation();
    const picture::DecodeResult result = picture::DecodePicture(bytes);
    // Read straight after decoding, before the assertions make allocations of their own.
    const std::size_t largest = fixtures::LargestAllocation();
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("exceeds the budget"));
    EXPECT_LT(largest, kSmallAllocation);
}

// The near misses matter most: 8193 * 8192 is 8192 pixels over the limit of 67108864, and 8200 *
// 8200 is 67240000. BmpWidestRow has a single row, so the row length alone must be refused.
INSTANTIATE_TEST_SUITE_P(
    Formats, BudgetTest,
    testing::Values(BudgetCase{"Png100000Square", [] { return fixtures::HandMadePng(100000, 100000, 6, 8, fixtures::DeflatedZeros(100)); }},
                    BudgetCase{"PngOneLongRow", [] { return fixtures::HandMadePng(1000000, 100, 0, 1, fixtures::DeflatedZeros(100)); }},
                    BudgetCase{"Bmp100000Square", [] { return BmpDeclaring(100000, 100000); }},
                    BudgetCase{"BmpTopDownGigantic", [] { return BmpDeclaring(70000, -70000); }},
                    BudgetCase{"BmpWidestRow", [] { return BmpDeclaring(0x7FFFFFFF, 1); }},
                    BudgetCase{"GifHugeScreen", [] { return GifScreen(65535, 65535); }},
                    BudgetCase{"GifJustOverTheBudget", [] { return GifScreen(8193, 8192); }},
                    BudgetCase{"GifHugeFrame", [] { return GifFrame(65535, 65535); }},
                    BudgetCase{"Pcx65535Square", [] { return PcxDeclaring(65535, 65535); }},
                    BudgetCase{"JpegJustOverTheBudget", [] { return JpegDeclaring(8200, 8200); }},
                    BudgetCase{"JpegLargest", [] { return JpegDeclaring(65500, 65500); }},
                    BudgetCase{"IconDib100000Square", [] { return IconDeclaring(100000, 100000); }}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

TEST(BudgetTest, JpegOverTheBudgetDecodesWhenTheHintAllowsAReducedScale) {
    // 100 Mpx natural; 1/8 scale makes 1250x1250.
    const Bytes jpeg = JpegDeclaring(10000, 10000);
    const picture::DecodeResult result = picture::DecodePicture(jpeg, {1200, 1000});
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 1250);
    EXPECT_EQ(result.picture->height, 1250);
    EXPECT_EQ(result.picture->naturalWidth, 10000);
    EXPECT_EQ(result.picture->naturalHeight, 10000);

    // 6/8 makes 7500x7500 = 56 Mpx, inside the budget; 7/8 would be 76.6 Mpx.
    const picture::DecodeResult threeQuarters = picture::DecodePicture(jpeg, {7000, 7000});
    ASSERT_TRUE(threeQuarters) << threeQuarters.reason;
    EXPECT_EQ(threeQuarters.picture->width, 7500);

    // 7500 no longer covers the hint of 7600, so the next scale is 7/8. That gives 8750 * 8750,
    // about 76.6 million pixels, and the reason names the scaled size rather than the natural one.
    const picture::DecodeResult tooBig = picture::DecodePicture(jpeg, {7600, 7600});
    EXPECT_FALSE(tooBig);
    EXPECT_THAT(tooBig.reason, HasSubstr("8750x8750 exceeds the budget"));
}

TEST(BudgetTest, GifFramesTogetherMayNotExceedTheBudget) {
    // Four 4096x4096 screens are exactly the budget; the fifth frame is refused before its copy.
    std::vector<fixtures::GifFrame> frames(5);
    // The frames are 1x1 and the file is small; the cost comes from each decoded frame holding a
    // whole 4096x4096 screen.
    for (auto& f : frames) {
        f.width = f.height = 1;
        f.indices = {1};
    }
    const Bytes gif = fixtures::EncodeGif(4096, 4096, {{0, 0, 0}, {255, 255, 255}}, frames);
    const picture::DecodeResult result = picture::DecodePicture(gif);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("5 frames of 4096x4096 exceed the budget"));
}

TEST(BudgetTest, PictureExactlyAtTheBudgetIsAccepted) {
    // 8192 x 8192 one-bit grey rows of zeros (filter byte + 1024 bytes each).
    const Bytes png = fixtures::HandMadePng(8192, 8192, 0, 1, fixtures::DeflatedZeros(std::size_t{8192} * 1025));
    const picture::DecodeResult result = picture::DecodePicture(png);
    ASSERT_TRUE(result) << result.reason;
    // Pins the limit as inclusive: 8192 * 8192 = 67108864 pixels pass.
    EXPECT_EQ(std::int64_t{result.picture->width} * result.picture->height, picture::kMaxPixels);
}

}  // namespace
