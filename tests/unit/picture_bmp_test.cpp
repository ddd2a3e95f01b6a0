/*
 * Tests how picture::DecodePicture reads BMP files. MakeImage describes a picture,
 * fixtures::EncodeBmp turns it into bytes, and ExpectedPixel computes what each decoded pixel
 * should be from the same formulas. The tests cover the depths 1, 4, 8, 24 and 32 in both row
 * orders, then unusual colour tables and pixel offsets. Refusals start from a valid file,
 * overwrite header fields or cut bytes off, and check the reason text.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using testing::HasSubstr;

// For up to 256 entries blue alone makes each colour distinct, so a wrong index gives a wrong
// colour. Entry 5 is 266 cut to 10, then 97 and 250.
std::vector<Rgb> Palette(int count) {
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back(Rgb{static_cast<std::uint8_t>(i * 53 + 1), static_cast<std::uint8_t>(i * 19 + 2),
                              static_cast<std::uint8_t>(255 - i)});
    }
    return palette;
}

// Keeps the index inside a table of 2^bits entries. For x 5, y 2 and 4 bits: 35 + 6 + 10 = 51, and
// 51 % 16 = 3. The encoder input and ExpectedPixel both use it, so they cannot drift apart.
unsigned IndexAt(int x, int y, int bits) {
    return static_cast<unsigned>(x * 7 + y * 3 + x * y) % (1u << bits);
}

// The word order that EncodeDib splits up: blue in the low byte, then green, red and the fourth
// byte, which it writes for 32-bit images alone.
std::uint32_t Argb(Rgb c, std::uint8_t a) {
    return (std::uint32_t{a} << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// A BMP of the given depth and size: palette indices or Pattern() colours with junk in the fourth byte.
fixtures::DibImage MakeImage(int bits, int width, int height) {
    fixtures::DibImage layout;
    layout.width = width;
    layout.height = height;
    layout.bits = bits;
    if (bits <= 8) {
        layout.palette = Palette(1 << bits);
        // Captures bits by value because the function is called after MakeImage has returned.
        layout.pixel = [bits](int x, int y) { return IndexAt(x, y, bits); };
    } else {
        layout.pixel = [](int x, int y) { return Argb(fixtures::Pattern(x, y), static_cast<std::uint8_t>(x)); };
    }
    return layout;
}

// Alpha is 255 at each depth; the fourth byte of a 32-bit pixel must not become transparency.
std::array<std::uint8_t, 4> ExpectedPixel(const fixtures::DibImage& layout, int x, int y) {
    const Rgb c = layout.bits <= 8 ? layout.palette[IndexAt(x, y, layout.bits)] : fixtures::Pattern(x, y);
    return {c.r, c.g, c.b, 255};
}

struct BmpCase {
    int bits;
    int width;
    bool topDown;
};

class BmpDepthTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpDepthTest, DecodesEveryPixelOpaque) {
    const BmpCase& c = GetParam();
    constexpr int kHeight = 5;
    // A negative height marks rows stored top first. The decoded height must still be 5 and the
    // pixels the same as in the bottom-up file.
    const fixtures::DibImage layout = MakeImage(c.bits, c.width, c.topDown ? -kHeight : kHeight);
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(layout));
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.format, picture::Format::Bmp);
    EXPECT_FALSE(p.hasAlpha);
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, kHeight);
    EXPECT_EQ(p.naturalWidth, c.width);
    EXPECT_EQ(p.naturalHeight, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(fixtures::PixelAt(p.frames[0].rgba, c.width, x, y), ExpectedPixel(layout, x, y)) << x << "," << y;
        }
    }
}

std::vector<BmpCase> AllDepthsAndWidths() {
    std::vector<BmpCase> cases;
    for (int bits : {1, 4, 8, 24, 32}) {
        // The widths sit on both sides of byte and 32-bit boundaries. At 1 bit, width 32 fills a
        // 4-byte row exactly and 33 needs 8 bytes; at 4 bits, 7 fits in 4 bytes and 9 needs 8.
        for (int width : {1, 2, 3, 5, 7, 9, 17, 31, 32, 33}) {
            for (bool topDown : {false, true}) cases.push_back({bits, width, topDown});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpDepthTest, testing::ValuesIn(AllDepthsAndWidths()),
                         [](const testing::TestParamInfo<BmpCase>& info) {
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.width) + "wide" +
                                    (info.param.topDown ? "_topDown" : "");
                         });

TEST(BmpTest, ZeroColourCountMeansAFullTable) {
    fixtures::DibImage layout = MakeImage(4, 6, 3);
    // The count field says 0 while all 16 entries are still in the file, so the decoder has to
    // derive 16 from the 4-bit depth.
    layout.coloursUsedZero = true;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(layout));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 6, 5, 2), ExpectedPixel(layout, 5, 2));
}

TEST(BmpTest, IndicesPastAShortTableAreBlack) {
    fixtures::DibImage layout;
    layout.width = 4;
    layout.height = 1;
    layout.bits = 4;
    layout.palette = {{10, 20, 30}, {40, 50, 60}};
    // Gives the indices 0, 1, 0, 9; the last lies past the two-entry table and must decode as
    // opaque black.
    layout.pixel = [](int x, int) { return static_cast<std::uint32_t>(x == 3 ? 9 : x % 2); };
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(layout));
    ASSERT_TRUE(result) << result.reason;
    const Bytes& rgba = result.picture->frames[0].rgba;
    EXPECT_EQ(fixtures::PixelAt(rgba, 4, 0, 0), (std::array<std::uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(fixtures::PixelAt(rgba, 4, 1, 0), (std::array<std::uint8_t, 4>{40, 50, 60, 255}));
    EXPECT_EQ(fixtures::PixelAt(rgba, 4, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
}

TEST(BmpTest, ColourCountBeyondTheTableIsClampedToWhatIsThere) {
    fixtures::DibImage layout = MakeImage(8, 3, 2);
    Bytes bmp = fixtures::EncodeBmp(layout);
    // Offset 46 is the colour count, 14 bytes of file header plus 32. The file really holds 256
    // entries, so a decoder trusting the field would run through the table into the pixels and
    // beyond.
    fixtures::PutU32le(bmp, 46, 100000);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 3, 2, 1), ExpectedPixel(layout, 2, 1));
}

TEST(BmpTest, PixelDataIsTakenFromTheOffsetField) {
    // A gap between the headers and the pixels.
    fixtures::DibImage layout = MakeImage(24, 3, 2);
    Bytes bmp = fixtures::EncodeBmp(layout);
    // 24-bit files have no table, so pixels start at 54; six filler bytes move them to 60. The
    // file size field keeps its old value, and decoding must succeed regardless.
    bmp.insert(bmp.begin() + 54, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    fixtures::PutU32le(bmp, 10, 60);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 3, 0, 0), ExpectedPixel(layout, 0, 0));
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 3, 2, 1), ExpectedPixel(layout, 2, 1));
}

struct RefusalCase {
    const char* name;
    // Edits a valid encoded file in place, so the refusal can be traced to that one change.
    std::function<void(Bytes&)> damage;
    const char* reason;
};

class BmpRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(BmpRefusalTest, FailsWithReason) {
    // 1110 bytes: 54 of headers, 1024 of colour table, then four rows of 5 pixels padded to 8
    // bytes.
    Bytes bmp = fixtures::EncodeBmp(MakeImage(8, 5, 4));
    GetParam().damage(bmp);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("bmp: "));
    EXPECT_THAT(result.reason, HasSubstr(GetParam().reason));
}

// Offsets in the whole file: 10 pixel offset, 14 info header size, 18 width, 22 height, 28 depth,
// 30 compression. A height of 5 asks for 40 pixel bytes where 32 exist. 0x80000000 is the one
// 32-bit height whose magnitude does not fit a signed 32-bit integer, yet it must end in the
// budget message.
INSTANTIATE_TEST_SUITE_P(
    Headers, BmpRefusalTest,
    testing::Values(
        RefusalCase{"Rle8", [](Bytes& b) { fixtures::PutU32le(b, 30, 1); }, "compression 1"},
        RefusalCase{"Rle4", [](Bytes& b) { fixtures::PutU32le(b, 30, 2); }, "compression 2"},
        RefusalCase{"Bitfields", [](Bytes& b) { fixtures::PutU32le(b, 30, 3); }, "compression 3"},
        RefusalCase{"EmbeddedJpeg", [](Bytes& b) { fixtures::PutU32le(b, 30, 4); }, "compression 4"},
        RefusalCase{"CoreHeader", [](Bytes& b) { fixtures::PutU32le(b, 14, 12); }, "info header of 12"},
        RefusalCase{"V4Header", [](Bytes& b) { fixtures::PutU32le(b, 14, 108); }, "info header of 108"},
        RefusalCase{"V5Header", [](Bytes& b) { fixtures::PutU32le(b, 14, 124); }, "info header of 124"},
        RefusalCase{"SixteenBits", [](Bytes& b) { fixtures::PutU16le(b, 28, 16); }, "16 bits per pixel"},
        RefusalCase{"ZeroBits", [](Bytes& b) { fixtures::PutU16le(b, 28, 0); }, "0 bits per pixel"},
        RefusalCase{"ZeroWidth", [](Bytes& b) { fixtures::PutU32le(b, 18, 0); }, "not positive"},
        RefusalCase{"NegativeWidth", [](Bytes& b) { fixtures::PutU32le(b, 18, static_cast<std::uint32_t>(-5)); }, "not positive"},
        RefusalCase{"ZeroHeight", [](Bytes& b) { fixtures::PutU32le(b, 22, 0); }, "not positive"},
        RefusalCase{"MostNegativeHeight", [](Bytes& b) { fixtures::PutU32le(b, 22, 0x80000000u); }, "budget"},
        RefusalCase{"Gigantic", [](Bytes& b) { fixtures::PutU32le(b, 18, 100000); fixtures::PutU32le(b, 22, 100000); }, "budget"},
        RefusalCase{"LastByteMissing", [](Bytes& b) { b.pop_back(); }, "truncated"},
        RefusalCase{"TallerThanTheData", [](Bytes& b) { fixtures::PutU32le(b, 22, 5); }, "truncated"},
        RefusalCase{"OffsetPastTheEnd", [](Bytes& b) { fixtures::PutU32le(b, 10, 0xFFFFFFF0u); }, "truncated"},
        RefusalCase{"NoColourTable", [](Bytes& b) { fixtures::PutU32le(b, 10, 54); }, "colour table"},
        RefusalCase{"HeadersCut", [](Bytes& b) { b.resize(40); }, "headers truncated"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(BmpTest, TrueColourOffsetInsideTheHeadersIsRefused) {
    Bytes bmp = fixtures::EncodeBmp(MakeImage(24, 2, 2));
    // 20 points into the info header, which ends at 54. At 24 bits there is no colour table to
    // come up short, so this needs its own check and its own reason.
    fixtures::PutU32le(bmp, 10, 20);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("inside the headers"));
}

}  // namespace
