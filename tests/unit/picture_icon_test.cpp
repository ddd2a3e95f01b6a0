/*
 * Builds icon and cursor files in memory, decodes them with picture::DecodePicture, and checks
 * which directory entry was chosen and how its pixels came out. FlatDib and FlatPng make
 * one-colour images and Entry wraps their bytes for EncodeIcon, so one centre pixel identifies the
 * winner. IconChoiceTest covers the choice by size, depth and order, and IconDibTest covers the
 * joining of colour bitmap and mask. The IconTest cases mostly alter single bytes, header fields
 * or layout options to reach fallbacks and failures. Each test builds its own file, so they can
 * run in any order.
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
using Px = std::array<std::uint8_t, 4>;

// Every image in a test icon is one flat colour, so the chosen entry is easy to tell.
fixtures::DibImage FlatDib(int size, int bits, Rgb colour) {
    fixtures::DibImage layout;
    layout.width = layout.height = size;
    layout.bits = bits;
    // Indexed depths need a palette. Index 1 carries the colour and index 0 stays the default Rgb,
    // so two entries are enough even for a 1-bit image.
    if (bits <= 8) {
        layout.palette = {Rgb{}, colour};
        layout.pixel = [](int, int) { return 1u; };
    } else {
        // Packs alpha, red, green and blue from the top byte down: kRed {220, 0, 0} becomes
        // 0xFFDC0000. The full alpha matters at 32 bits, where all-zero alpha would leave the
        // decision to the mask.
        layout.pixel = [colour](int, int) {
            return 0xFF000000u | (std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b;
        };
    }
    return layout;
}

Bytes FlatPng(int size, Rgb colour) {
    fixtures::PngImage image;
    image.width = image.height = size;
    // Colour type 2 is PNG truecolour without alpha, so the rows are plain RGB triples: a 20x20
    // image gets 1200 bytes.
    image.colorType = 2;
    for (int i = 0; i < size * size; ++i) image.rows.insert(image.rows.end(), {colour.r, colour.g, colour.b});
    return fixtures::EncodePng(image);
}

fixtures::IconEntry Entry(Bytes data, int directoryBits = 0) {
    return fixtures::IconEntry{std::move(data), 0, 0, directoryBits};
}

const Rgb kRed{220, 0, 0}, kGreen{0, 200, 0}, kBlue{0, 0, 230}, kGrey{90, 90, 90};

struct ChoiceCase {
    const char* name;
    std::vector<fixtures::IconEntry> entries;
    int size;
    Rgb colour;
};

class IconChoiceTest : public testing::TestWithParam<ChoiceCase> {};

// The size assertions stop the test before PixelAt, which takes c.size as the row width. hasAlpha
// has to be true even for sources without alpha, such as a 24-bit bitmap or FlatPng.
TEST_P(IconChoiceTest, PicksTheLargestThenTheDeepest) {
    const ChoiceCase& c = GetParam();
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeIcon(1, c.entries));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->format, picture::Format::Icon);
    EXPECT_TRUE(result.picture->hasAlpha);
    ASSERT_EQ(result.picture->width, c.size);
    ASSERT_EQ(result.picture->height, c.size);
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, c.size, c.size / 2, c.size / 2),
              (Px{c.colour.r, c.colour.g, c.colour.b, 255}));
}

// Size beats position: 48 wins between 16 and 32. At equal size depth decides, so 32 bits wins
// from between 4 and 8. Depth comes from the image, not the directory: a 1-bit bitmap announced as
// 32 loses to a 24-bit one announced as 1. On a full tie the earlier entry stays, and an entry of
// 200 bytes of 0x33 is passed over without failing the file.
INSTANTIATE_TEST_SUITE_P(
    Directories, IconChoiceTest,
    testing::Values(
        ChoiceCase{"SingleDib", {Entry(fixtures::EncodeDib(FlatDib(16, 24, kRed), true))}, 16, kRed},
        ChoiceCase{"SinglePng", {Entry(FlatPng(20, kGreen))}, 20, kGreen},
        ChoiceCase{"LargestWinsOverOrder",
                   {Entry(fixtures::EncodeDib(FlatDib(16, 32, kRed), true)), Entry(FlatPng(48, kGreen)),
                    Entry(fixtures::EncodeDib(FlatDib(32, 32, kBlue), true))},
                   48, kGreen},
        ChoiceCase{"DeeperWinsOnEqualSize",
                   {Entry(fixtures::EncodeDib(FlatDib(16, 4, kRed), true)),
                    Entry(fixtures::EncodeDib(FlatDib(16, 32, kBlue), true)),
                    Entry(fixtures::EncodeDib(FlatDib(16, 8, kGreen), true))},
                   16, kBlue},
        ChoiceCase{"RealDepthNotDirectoryDepth",
                   {Entry(fixtures::EncodeDib(FlatDib(16, 1, kRed), true), 32),
                    Entry(fixtures::EncodeDib(FlatDib(16, 24, kGrey), true), 1)},
                   16, kGrey},
        ChoiceCase{"FirstOnFullTie",
                   {Entry(fixtures::EncodeDib(FlatDib(8, 24, kGreen), true)),
                    Entry(fixtures::EncodeDib(FlatDib(8, 24, kRed), true))},
                   8, kGreen},
        ChoiceCase{"UnreadableEntryIsSkipped",
                   {Entry(fixtures::EncodeDib(FlatDib(16, 24, kRed), true)), Entry(Bytes(200, 0x33))}, 16, kRed}),
    [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(IconTest, BrokenBestEntryGivesWayToTheNextOne) {
    Bytes badPng = FlatPng(64, kGreen);
    // Byte 29 comes after the 8-byte signature and IHDR's 4 length, 4 type and 13 data bytes. The
    // size of 64 stays intact, so only the checksum speaks against the larger entry.
    badPng[29] ^= 0xFF;  // IHDR CRC
    const Bytes icon = fixtures::EncodeIcon(1, {Entry(badPng), Entry(fixtures::EncodeDib(FlatDib(16, 24, kBlue), true))});
    const picture::DecodeResult result = picture::DecodePicture(icon);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 16);
}

TEST(IconTest, CursorIsReportedAsCursor) {
    const Bytes cursor = fixtures::EncodeIcon(2, {Entry(fixtures::EncodeDib(FlatDib(32, 24, kRed), true))});
    const picture::DecodeResult result = picture::DecodePicture(cursor);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->format, picture::Format::Cursor);
    EXPECT_EQ(result.picture->width, 32);
}

TEST(IconTest, PngEntryKeepsItsAlphaAndReportsIcon) {
    const Bytes png = fixtures::PatternPng(10, 6);
    const picture::DecodeResult inIcon = picture::DecodePicture(fixtures::EncodeIcon(1, {Entry(png)}));
    const picture::DecodeResult alone = picture::DecodePicture(png);
    ASSERT_TRUE(inIcon && alone) << inIcon.reason;
    EXPECT_EQ(inIcon.picture->format, picture::Format::Icon);
    EXPECT_TRUE(inIcon.picture->hasAlpha);
    EXPECT_EQ(inIcon.picture->frames[0].rgba, alone.picture->frames[0].rgba);
}

// A checkerboard AND mask over a patterned XOR bitmap, at every depth.
struct DibCase {
    int bits;
    int width;
};

class IconDibTest : public testing::TestWithParam<DibCase> {};

TEST_P(IconDibTest, MaskMakesPixelsTransparent) {
    const DibCase& c = GetParam();
    constexpr int kHeight = 6;
    fixtures::DibImage layout;
    layout.width = c.width;
    layout.height = kHeight;
    layout.bits = c.bits;
    std::vector<Rgb> palette;
    if (c.bits <= 8) {
        // The red value wraps at a byte (entry 16 gives 272, stored as 16), but 17 is odd, so even
        // 256 entries keep distinct reds and a wrong index shows.
        for (int i = 0; i < (1 << c.bits); ++i) palette.push_back(Rgb{static_cast<std::uint8_t>(i * 17), 100, static_cast<std::uint8_t>(255 - i)});
        layout.palette = palette;
        layout.pixel = [bits = c.bits](int x, int y) { return static_cast<std::uint32_t>(x + 2 * y) % (1u << bits); };
    } else {
        // 32-bit with all-zero alpha: an old-style icon whose mask still decides.
        layout.pixel = [](int x, int y) {
            const Rgb p = fixtures::Pattern(x, y);
            return (std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b;
        };
    }
    // Six rows let the checkerboard catch a mask read upside down: rows 0 and 5 have opposite
    // parity, so a flip would invert the alpha of each pixel.
    layout.transparent = [](int x, int y) { return (x + y) % 2 == 0; };
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeIcon(1, {Entry(fixtures::EncodeDib(layout, true))}));
    ASSERT_TRUE(result) << result.reason;
    ASSERT_EQ(result.picture->width, c.width);
    ASSERT_EQ(result.picture->height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Px got = fixtures::PixelAt(result.picture->frames[0].rgba, c.width, x, y);
            const Rgb want = c.bits <= 8 ? palette[layout.pixel(x, y)] : fixtures::Pattern(x, y);
            EXPECT_EQ(got[3], (x + y) % 2 == 0 ? 0 : 255) << x << "," << y;
            // Colour is compared under masked pixels too, because the mask may clear only alpha.
            // The 0 in fourth place on both sides keeps alpha out of this comparison.
            EXPECT_EQ((Px{got[0], got[1], got[2], 0}), (Px{want.r, want.g, want.b, 0})) << x << "," << y;
        }
    }
}

// The widths exercise the padding of bitmap rows to 4 bytes. Three pixels at 24 bits take 9 bytes
// and are stored as 12, while 16 pixels fill 48 exactly; 33 pixels at 1 bit need 5 bytes and take
// 8.
INSTANTIATE_TEST_SUITE_P(Depths, IconDibTest,
                         testing::Values(DibCase{1, 5}, DibCase{1, 33}, DibCase{4, 7}, DibCase{8, 9}, DibCase{8, 32},
                                         DibCase{24, 3}, DibCase{24, 16}, DibCase{32, 5}),
                         [](const testing::TestParamInfo<DibCase>& info) {
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.width) + "wide";
                         });

TEST(IconTest, ThirtyTwoBitAlphaOverridesTheMask) {
    fixtures::DibImage layout;
    layout.width = 4;
    layout.height = 2;
    layout.bits = 32;
    // Alpha runs 0, 80, 160, 240 across the row. Column 0 is fully transparent and must still keep
    // its colour.
    layout.pixel = [](int x, int) { return (std::uint32_t(x * 80) << 24) | 0x00336699u; };
    layout.transparent = [](int, int) { return true; };  // would hide everything
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeIcon(1, {Entry(fixtures::EncodeDib(layout, true))}));
    ASSERT_TRUE(result) << result.reason;
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 4, x, 1), (Px{0x33, 0x66, 0x99, static_cast<std::uint8_t>(x * 80)}));
    }
}

TEST(IconTest, MissingMaskMeansOpaque) {
    fixtures::DibImage layout = FlatDib(8, 24, kGrey);
    layout.omitMask = true;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeIcon(1, {Entry(fixtures::EncodeDib(layout, true))}));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 8, 0, 0), (Px{90, 90, 90, 255}));
}

TEST(IconTest, DirectoryLongerThanTheFileFails) {
    Bytes icon = fixtures::EncodeIcon(1, {Entry(FlatPng(4, kRed))});
    // The entry count sits at byte 4. A directory of 500 entries needs 6 + 500 * 16 = 8006 bytes,
    // far more than this small file has.
    fixtures::PutU16le(icon, 4, 500);
    const picture::DecodeResult result = picture::DecodePicture(icon);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("directory of 500 entries truncated"));
}

TEST(IconTest, EntriesOutsideTheFileAreSkipped) {
    Bytes icon = fixtures::EncodeIcon(1, {Entry(FlatPng(4, kRed)), Entry(fixtures::EncodeDib(FlatDib(2, 24, kBlue), true))});
    // Entries are 16 bytes each, starting at byte 6, with the size at 8 and the offset at 12. The
    // value is the greatest signed 32-bit number, so adding a size to it in that type would
    // overflow.
    fixtures::PutU32le(icon, 6 + 12, 0x7FFFFFFF);  // first entry's offset
    const picture::DecodeResult result = picture::DecodePicture(icon);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 2);

    // The first entry is still broken from above, so no usable entry remains and the whole decode
    // fails.
    fixtures::PutU32le(icon, 6 + 16 + 8, 0x7FFFFFFF);  // second entry's size
    const picture::DecodeResult none = picture::DecodePicture(icon);
    EXPECT_FALSE(none);
    EXPECT_THAT(none.reason, HasSubstr("none of the 2 entries"));
}

TEST(IconTest, UnsupportedDibFailsWithEntryReason) {
    Bytes dib = fixtures::EncodeDib(FlatDib(8, 24, kRed), true);
    // Compression is at byte 16 of the bitmap header. The expected reason says cursor because the
    // file is encoded with type 2.
    fixtures::PutU32le(dib, 16, 1);  // RLE
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeIcon(2, {Entry(dib)}));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("cursor: entry 0: compression 1"));
}

TEST(IconTest, TruncatedBitmapFails) {
    Bytes dib = fixtures::EncodeDib(FlatDib(16, 24, kRed), true);
    // A 40-byte header plus 16 rows of 16 * 3 = 48 bytes makes 808, and one byte is dropped. A
    // missing mask is accepted, but the colour rows have to be complete.
    dib.resize(40 + 16 * 48 - 1);
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeIcon(1, {Entry(dib)}));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("bitmap truncated"));
}

}  // namespace
