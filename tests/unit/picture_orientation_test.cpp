/*
 * Checks the Exif orientation tag from its bytes to the pixels of a decoded JPEG. The first part
 * feeds valid, edited and cut blocks to picture::ExifOrientation, the second runs
 * picture::OrientedPlacement on numbered pixels, and the third decodes tagged JPEGs, including
 * ones with unusual APP1 segments. The kCornerCases table ties the last two together: it says
 * which stored corner belongs at each upright corner, and both pixel and colour checks look their
 * expectation up there. CheckDecodeResult and DecodeAndCheck add the decoder's general invariants,
 * with an empty string meaning that they hold.
 */
#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/consistency.h"
#include "picture/orientation.h"
#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using picture::Orientation;
namespace exif = fixtures::exif;

// The values serve as indices into storedCornerAt, kNames and kQuadrant, so their order must not
// change. QuadrantJpeg also relies on it by adding 1 for the right half and 2 for the lower half.
enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// For each orientation, which stored corner ends up at the upright top-left, top-right, bottom-left and
// bottom-right: the Exif definition, written as corners rather than as formulas.
struct CornerCase {
    int orientation;
    // Indexed by the upright corner and holding the stored one, not the reverse. Orientation 6 has
    // BottomLeft at index TopLeft: the stored bottom-left appears at the upright top-left.
    std::array<Corner, 4> storedCornerAt;
};
// Row n - 1 describes orientation n. The segment test below indexes the table that way, so the
// rows have to stay in order and without gaps.
const CornerCase kCornerCases[] = {
    {1, {TopLeft, TopRight, BottomLeft, BottomRight}},
    {2, {TopRight, TopLeft, BottomRight, BottomLeft}},
    {3, {BottomRight, BottomLeft, TopRight, TopLeft}},
    {4, {BottomLeft, BottomRight, TopLeft, TopRight}},
    {5, {TopLeft, BottomLeft, TopRight, BottomRight}},
    {6, {BottomLeft, TopLeft, BottomRight, TopRight}},
    {7, {BottomRight, TopRight, BottomLeft, TopLeft}},
    {8, {TopRight, BottomRight, TopLeft, BottomLeft}},
};

// GoogleTest finds this by argument-dependent lookup and uses it to name a failing parameter
// instead of dumping its bytes.
void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << "orientation " << c.orientation;
}

// Gives the outermost pixel, hence the - 1: BottomRight of a 5x3 picture is (4, 2).
std::array<int, 2> CornerPoint(Corner c, int width, int height) {
    return {c == TopRight || c == BottomRight ? width - 1 : 0, c == BottomLeft || c == BottomRight ? height - 1 : 0};
}

std::string CornerName(Corner c) {
    static const char* const kNames[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
    return kNames[c];
}

// --- reading the tag -------------------------------------------------------------------------------------

Bytes Block(int orientation = 6, bool bigEndian = false) {
    // The default of 6 differs from the fallback of 1, so a test of a damaged block can tell a
    // rejected tag from one that was read.
    return fixtures::ExifOrientationBlock(orientation, bigEndian);
}

// Overwrites two bytes in place, low byte first unless bigEndian is set. The flag has to match the
// block being edited, except where a case wants the mismatch.
void Put16(Bytes& b, std::size_t at, unsigned v, bool bigEndian = false) {
    b[at + (bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    b[at + (bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(v);
}

// Writes little-endian only, low half first, so it suits blocks made with the default byte order:
// 0xFFFFFF00 is stored as 00 FF FF FF.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

struct TagCase {
    const char* name;
    Bytes block;
    int expected;
};

// The block is taken by value, so an edit changes a copy and the caller's block stays intact.
Bytes Edited(Bytes b, const std::function<void(Bytes&)>& edit) {
    edit(b);
    return b;
}

Bytes Cut(const Bytes& b, std::size_t size) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

std::vector<TagCase> TagCases() {
    std::vector<TagCase> cases;
    for (int v = 1; v <= 8; ++v) {
        cases.push_back({"little-endian value", Block(v, false), v});
        cases.push_back({"big-endian value", Block(v, true), v});
    }
    // TIFF offsets count from the byte order mark, not from the signature before it, so the limit
    // for the IFD offset leaves that signature out.
    const auto tiffSize = static_cast<std::uint32_t>(exif::kSize - exif::kByteOrderAt);
    // An unusable tag gives 1. Values outside 1 to 8, a wrong type or a count other than one
    // disqualify the entry; a 6 written little-endian into a big-endian block reads as 0x0600 =
    // 1536, out of range. An exaggerated entry count is harmless while the tag is among the
    // entries present, and a bad link to the next IFD doesn't matter. The entry cut after its
    // value still gives 1, because the value field is wider than the 16-bit number in it.
    cases.insert(cases.end(), {
        {"value 0", Block(0), 1},
        {"value 9", Block(9), 1},
        {"value 65535", Block(0xFFFF), 1},
        {"type LONG instead of SHORT", Edited(Block(), [](Bytes& b) { Put16(b, exif::kTypeAt, 4); }), 1},
        {"type BYTE", Edited(Block(), [](Bytes& b) { Put16(b, exif::kTypeAt, 1); }), 1},
        {"two values", Edited(Block(), [](Bytes& b) { Put32(b, exif::kValueCountAt, 2); }), 1},
        {"a billion values", Edited(Block(), [](Bytes& b) { Put32(b, exif::kValueCountAt, 1000000000); }), 1},
        {"value in the other byte order", Edited(Block(6, true), [](Bytes& b) { Put16(b, exif::kValueAt, 6, false); }), 1},
        {"a big-endian block marked little-endian",
         Edited(Block(6, true), [](Bytes& b) { b[exif::kByteOrderAt] = b[exif::kByteOrderAt + 1] = 'I'; }), 1},
        {"byte order IM", Edited(Block(), [](Bytes& b) { b[exif::kByteOrderAt + 1] = 'M'; }), 1},
        {"TIFF magic 43", Edited(Block(), [](Bytes& b) { Put16(b, exif::kMagicAt, 43); }), 1},
        {"IFD offset 4 GiB", Edited(Block(), [](Bytes& b) { Put32(b, exif::kIfdOffsetAt, 0xFFFFFFFF); }), 1},
        {"IFD offset just past the end", Edited(Block(), [&](Bytes& b) { Put32(b, exif::kIfdOffsetAt, tiffSize + 1); }), 1},
        {"IFD offset at the end", Edited(Block(), [&](Bytes& b) { Put32(b, exif::kIfdOffsetAt, tiffSize); }), 1},
        {"IFD offset on the last byte", Edited(Block(), [&](Bytes& b) { Put32(b, exif::kIfdOffsetAt, tiffSize - 1); }), 1},
        {"IFD offset into the header", Edited(Block(), [](Bytes& b) { Put32(b, exif::kIfdOffsetAt, 0); }), 1},
        {"65535 entries announced, the tag among those present",
         Edited(Block(), [](Bytes& b) { Put16(b, exif::kEntryCountAt, 0xFFFF); }), 6},
        {"65535 entries announced, no tag", Edited(Block(), [](Bytes& b) {
             // With the tag number replaced there is no match to stop the search early. It has to
             // end with the data, not after the 65535 * 12 bytes that the count promises.
             Put16(b, exif::kEntryCountAt, 0xFFFF);
             Put16(b, exif::kTagAt, 0x0100);
         }), 1},
        {"no entries", Edited(Block(), [](Bytes& b) { Put16(b, exif::kEntryCountAt, 0); }), 1},
        {"IFD0 linking to itself", Edited(Block(), [](Bytes& b) { Put32(b, exif::kNextIfdAt, 8); }), 6},
        {"IFD0 linking past the end", Edited(Block(), [](Bytes& b) { Put32(b, exif::kNextIfdAt, 0xFFFFFFF0); }), 6},
        {"entry cut inside its value", Cut(Block(), exif::kValueAt + 1), 1},
        {"entry cut after its value", Cut(Block(), exif::kValueAt + 2), 1},
        {"cut inside the TIFF header", Cut(Block(), exif::kIfdOffsetAt + 2), 1},
        {"signature only", Cut(Block(), 6), 1},
        {"signature without its two zeros", Edited(Block(), [](Bytes& b) { b[5] = 'x'; }), 1},
        {"not Exif at all", Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's'}, 1},
        {"empty", Bytes{}, 1},
    });
    return cases;
}

TEST(ExifOrientationTest, ReadsOnlyAWellFormedTagAndFallsBackToNormal) {
    for (const TagCase& c : TagCases()) {
        EXPECT_EQ(static_cast<int>(picture::ExifOrientation(c.block)), c.expected) << c.name;
    }
}

TEST(ExifOrientationTest, ReadsNothingBeyondTheBlock) {
    // Every cut of a valid block, each in a buffer of exactly its size: ASan reports any read past it.
    const Bytes whole = Block(6);
    // Runs from the empty block to the whole one. kNextIfdAt is the first position after the
    // entry, so one byte less gives 1 and exactly that size gives 6, even with the next link
    // missing.
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        const int got = static_cast<int>(picture::ExifOrientation(Cut(whole, size)));
        // The entry counts once all twelve of its bytes are there.
        EXPECT_EQ(got, size >= exif::kNextIfdAt ? 6 : 1) << size << " bytes";
    }
}

// --- placing rows upright --------------------------------------------------------------------------------

// Pixel i holds the bytes of i, so every pixel of a small picture is told apart.
Bytes NumberedPixels(int width, int height) {
    Bytes rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
        // The number is split over two channels because one byte isn't enough for the 7x37 picture
        // of 259 pixels: pixel 258 is stored as 2, 1.
        rgba[4 * i] = static_cast<std::uint8_t>(i), rgba[4 * i + 1] = static_cast<std::uint8_t>(i >> 8);
        rgba[4 * i + 2] = 7, rgba[4 * i + 3] = 255;
    }
    return rgba;
}

class PlacementTest : public testing::TestWithParam<CornerCase> {};

TEST_P(PlacementTest, StoredCornersLandWhereTheTagSays) {
    const CornerCase& c = GetParam();
    constexpr int kWidth = 5, kHeight = 3;
    const picture::OrientedPlacement placement(static_cast<Orientation>(c.orientation), kWidth, kHeight);
    // Orientations 5 to 8 exchange the axes, so the 5x3 picture stands 3 wide and 5 high. Both
    // share the same pixel count, so one buffer size fits both.
    const bool swaps = c.orientation >= 5;
    ASSERT_EQ(placement.uprightWidth(), swaps ? kHeight : kWidth);
    ASSERT_EQ(placement.uprightHeight(), swaps ? kWidth : kHeight);
    const Bytes stored = NumberedPixels(kWidth, kHeight);
    Bytes upright(stored.size(), 0);
    placement.placeAll(stored.data(), upright.data());
    for (Corner at : {TopLeft, TopRight, BottomLeft, BottomRight}) {
        const auto [ux, uy] = CornerPoint(at, placement.uprightWidth(), placement.uprightHeight());
        const auto [sx, sy] = CornerPoint(c.storedCornerAt[at], kWidth, kHeight);
        EXPECT_EQ(fixtures::PixelAt(upright, placement.uprightWidth(), ux, uy), fixtures::PixelAt(stored, kWidth, sx, sy))
            << "orientation " << c.orientation << ", upright " << CornerName(at);
    }
    // Nothing is lost or doubled: the upright picture holds every stored pixel once.
    std::vector<std::uint32_t> seen;
    // Rebuilds each pixel's number from its two bytes. A place left unwritten would read as 0 and
    // show up as a second pixel 0 after sorting, so comparing with 0 to 14 finds gaps as well as
    // repeats.
    for (std::size_t i = 0; i < upright.size(); i += 4) seen.push_back(upright[i] | (upright[i + 1] << 8));
    std::sort(seen.begin(), seen.end());
    std::vector<std::uint32_t> all(seen.size());
    std::iota(all.begin(), all.end(), 0u);
    EXPECT_EQ(seen, all);
}

TEST_P(PlacementTest, BandsOfAnyHeightPlaceTheSamePixels) {
    const auto orientation = static_cast<Orientation>(GetParam().orientation);
    constexpr int kWidth = 7, kHeight = 37;
    const picture::OrientedPlacement placement(orientation, kWidth, kHeight);
    const Bytes stored = NumberedPixels(kWidth, kHeight);
    Bytes whole(stored.size(), 0);
    placement.placeAll(stored.data(), whole.data());
    // 37 is divisible by neither 3 nor 16, so those bands end in a shorter one: 16 gives rows 0 to
    // 15, 16 to 31 and a last band of 5. Bands of 1 and 37 are the extremes.
    for (int band : {1, 3, 16, 37}) {
        Bytes banded(stored.size(), 0);
        std::vector<const std::uint8_t*> rows;
        for (int y = 0; y < kHeight; ++y) rows.push_back(stored.data() + 4 * kWidth * y);
        for (int y = 0; y < kHeight; y += band) {
            // The pointer list starts at the band's own first row, while y tells where that row
            // lies in the whole stored picture. Both must advance together, or the band lands in
            // the wrong place.
            placement.placeRows(rows.data() + y, y, std::min(band, kHeight - y), banded.data());
        }
        EXPECT_EQ(banded, whole) << "bands of " << band;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, PlacementTest, testing::ValuesIn(kCornerCases),
                         [](const auto& info) { return "orientation" + std::to_string(info.param.orientation); });

// --- JPEG decoding ---------------------------------------------------------------------------------------

// Four solid quadrants on 8x8 block boundaries: JPEG keeps each colour nearly exact up to the corner pixels.
const Rgb kQuadrant[] = {{200, 30, 40}, {20, 180, 60}, {30, 60, 210}, {250, 200, 0}};  // by Corner

// The defaults keep corner pixels exact enough to test: full chroma stops colour from being shared
// across pixels. Half the width and half the height should be multiples of 8, as with 32x16, to
// keep the quadrant edges on block boundaries.
Bytes QuadrantJpeg(int width, int height, int components = 3, fixtures::JpegOptions options = {.quality = 100, .fullChroma = true}) {
    Bytes samples;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Left or right gives 0 or 1 and upper or lower gives 0 or 2, which matches Corner: in
            // a 32x16 picture (20, 3) gives 1, TopRight.
            const Rgb c = kQuadrant[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)];
            if (components == 1) samples.push_back(c.g);
            else samples.insert(samples.end(), {c.r, c.g, c.b});
            if (components == 4) samples.push_back(255);  // inverted Adobe CMYK: no black ink
        }
    }
    return fixtures::EncodeJpeg(width, height, components, samples, options);
}

Bytes Oriented(const Bytes& jpeg, int orientation, bool bigEndian = false) {
    return fixtures::WithApp1(jpeg, Block(orientation, bigEndian));
}

// Looks up which stored corner belongs at each upright one and expects the colour that
// QuadrantJpeg drew there. With orientation 6 the upright top-left must show
// kQuadrant[BottomLeft], {30, 60, 210}.
void ExpectCornersUpright(const picture::Picture& p, const CornerCase& c, int components, const std::string& what) {
    const Bytes& rgba = p.frames.at(0).rgba;
    for (Corner at : {TopLeft, TopRight, BottomLeft, BottomRight}) {
        const auto [x, y] = CornerPoint(at, p.width, p.height);
        const auto got = fixtures::PixelAt(rgba, p.width, x, y);
        const Rgb want = kQuadrant[c.storedCornerAt[at]];
        const std::string where = what + ", orientation " + std::to_string(c.orientation) + ", " + CornerName(at);
        // A grey JPEG holds only the green values, so red and blue have no counterpart to compare.
        // The four greens, 30, 180, 60 and 200, are far enough apart to tell the corners.
        if (components == 1) {
            EXPECT_NEAR(got[1], want.g, 6) << where;
            continue;
        }
        EXPECT_NEAR(got[0], want.r, 6) << where;
        EXPECT_NEAR(got[1], want.g, 6) << where;
        EXPECT_NEAR(got[2], want.b, 6) << where;
    }
}

class JpegOrientationTest : public testing::TestWithParam<CornerCase> {};

TEST_P(JpegOrientationTest, NaturalSizeStandsUprightInEitherByteOrder) {
    const CornerCase& c = GetParam();
    constexpr int kWidth = 32, kHeight = 16;
    const bool swaps = c.orientation >= 5;
    for (bool bigEndian : {false, true}) {
        const picture::DecodeResult result = picture::DecodePicture(Oriented(QuadrantJpeg(kWidth, kHeight), c.orientation, bigEndian));
        ASSERT_TRUE(result) << result.reason;
        const picture::Picture& p = *result.picture;
        EXPECT_EQ(p.width, swaps ? kHeight : kWidth);
        EXPECT_EQ(p.height, swaps ? kWidth : kHeight);
        // Without a hint nothing is reduced, so the natural size must be the upright one too, not
        // the stored 32x16.
        EXPECT_EQ(p.naturalWidth, p.width);
        EXPECT_EQ(p.naturalHeight, p.height);
        ExpectCornersUpright(p, c, 3, bigEndian ? "big-endian" : "little-endian");
    }
}

TEST_P(JpegOrientationTest, ReducedScaleIsChosenAgainstTheUprightSize) {
    const CornerCase& c = GetParam();
    constexpr int kWidth = 64, kHeight = 32;
    const bool swaps = c.orientation >= 5;
    const int uprightWidth = swaps ? kHeight : kWidth, uprightHeight = swaps ? kWidth : kHeight;
    const Bytes jpeg = Oriented(QuadrantJpeg(kWidth, kHeight), c.orientation);
    // A box a quarter of the upright size is covered exactly by the 2/8 scale, and by no smaller one.
    const picture::DecodeHint quarter{uprightWidth / 4, uprightHeight / 4};
    const picture::DecodeResult result = picture::DecodePicture(jpeg, quarter);
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.width, uprightWidth / 4);
    EXPECT_EQ(p.height, uprightHeight / 4);
    EXPECT_EQ(p.naturalWidth, uprightWidth);
    EXPECT_EQ(p.naturalHeight, uprightHeight);
    ExpectCornersUpright(p, c, 3, "at 2/8");
    EXPECT_EQ(picture::CheckDecodeResult(jpeg, quarter, result), "");

    // One pixel more across needs the next scale up, 3/8.
    const picture::DecodeHint wider{uprightWidth / 4 + 1, uprightHeight / 4};
    // Again for orientation 6: the hint is 9x16, 2/8 gives only 8 across, and 3/8 gives 12x24.
    const picture::DecodeResult bigger = picture::DecodePicture(jpeg, wider);
    ASSERT_TRUE(bigger) << bigger.reason;
    EXPECT_EQ(bigger.picture->width, uprightWidth * 3 / 8);
    EXPECT_EQ(bigger.picture->height, uprightHeight * 3 / 8);
    EXPECT_EQ(picture::CheckDecodeResult(jpeg, wider, bigger), "");
}

TEST_P(JpegOrientationTest, GreyAndCmykStandUprightToo) {
    const CornerCase& c = GetParam();
    // One and four components are written through other sample layouts than RGB, and the turn has
    // to work for them as well.
    for (int components : {1, 4}) {
        const picture::DecodeResult result = picture::DecodePicture(Oriented(QuadrantJpeg(32, 16, components), c.orientation));
        ASSERT_TRUE(result) << result.reason;
        ExpectCornersUpright(*result.picture, c, components, components == 1 ? "grey" : "CMYK");
    }
}

TEST_P(JpegOrientationTest, ProgressiveStandsUpright) {
    const CornerCase& c = GetParam();
    const Bytes jpeg = Oriented(QuadrantJpeg(32, 16, 3, {.progressive = true, .quality = 100, .fullChroma = true}), c.orientation);
    const picture::DecodeResult result = picture::DecodePicture(jpeg);
    ASSERT_TRUE(result) << result.reason;
    ExpectCornersUpright(*result.picture, c, 3, "progressive");
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, JpegOrientationTest, testing::ValuesIn(kCornerCases),
                         [](const auto& info) { return "orientation" + std::to_string(info.param.orientation); });

TEST(JpegOrientationTest, RotatedPixelsAreTheStoredPixelsTurned) {
    // Orientation 6 turns the stored picture a quarter clockwise: stored (x, y) shows at (height - 1 - y, x).
    // Tall enough for the decoder's whole bands of rows and a part band after them.
    constexpr int kWidth = 24, kHeight = 150;
    // Both decodes use the same image data and differ only in the tag, so the pixels can be
    // compared exactly instead of with a tolerance.
    const Bytes plain = fixtures::PatternJpeg(kWidth, kHeight, {.fullChroma = true});
    const picture::DecodeResult stored = picture::DecodePicture(plain);
    const picture::DecodeResult turned = picture::DecodePicture(Oriented(plain, 6));
    ASSERT_TRUE(stored && turned) << turned.reason;
    ASSERT_EQ(turned.picture->width, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The turned picture is kHeight wide, hence the different row widths. Stored (0, 0) is
            // expected at (149, 0), and stored (0, 149) at (0, 0).
            ASSERT_EQ(fixtures::PixelAt(turned.picture->frames[0].rgba, kHeight, kHeight - 1 - y, x),
                      fixtures::PixelAt(stored.picture->frames[0].rgba, kWidth, x, y))
                << x << "," << y;
        }
    }
}

TEST(JpegOrientationTest, TruncatedFileShowsItsMissingRowsWhereTheyStandUpright) {
    // Stored rows below the cut are grey; turned a quarter clockwise, the stored bottom is the upright left.
    constexpr int kWidth = 32, kHeight = 64;
    const Bytes full = QuadrantJpeg(kWidth, kHeight);
    // Starts after the two SOI bytes and looks for 0xFFDA, the start of scan, so that the cut
    // falls in image data and leaves the headers whole.
    std::size_t scan = 2;
    while (scan + 1 < full.size() && !(full[scan] == 0xFF && full[scan + 1] == 0xDA)) ++scan;
    // Keeps a third of the bytes from the scan marker on. The tag is added after cutting, so its
    // length doesn't shift the place of the cut.
    const picture::DecodeResult cut = picture::DecodePicture(Oriented(fixtures::Truncated(full, scan + (full.size() - scan) / 3), 6));
    ASSERT_TRUE(cut) << cut.reason;
    const picture::Picture& p = *cut.picture;
    ASSERT_EQ(p.width, kHeight);
    ASSERT_EQ(p.height, kWidth);
    // Upright (0, 4) comes from stored (4, 63), in the lost bottom, and upright (63, 4) from
    // stored (4, 0), in the decoded top.
    const auto left = fixtures::PixelAt(p.frames[0].rgba, p.width, 0, 4);
    const auto right = fixtures::PixelAt(p.frames[0].rgba, p.width, p.width - 1, 4);
    EXPECT_EQ((std::array<std::uint8_t, 4>{left[0], left[1], left[2], left[3]}), (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
    EXPECT_NEAR(right[0], kQuadrant[TopLeft].r, 6);  // the stored top-left quadrant, now top-right
}

// --- hostile or unusual APP1 segments in a JPEG ------------------------------------------------------------

Bytes App1Segment(const Bytes& payload) {
    // The length is big-endian and counts its own two bytes but not the marker. A payload may
    // therefore hold at most 65533 bytes, which gives 0xFFFF; one more would wrap.
    Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>((payload.size() + 2) >> 8), static_cast<std::uint8_t>(payload.size() + 2)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    return segment;
}

// The JPEG with these segments right after SOI, in order.
Bytes WithSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // The first two bytes are SOI, which has to stay in front; the rest of the file follows the
    // inserted segments unchanged.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Shares the APP1 marker with Exif but not its signature, so a reader has to look at the payload
// before taking a segment for Exif.
const Bytes kXmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/', 'x', 'a', 'p', 0};

struct SegmentCase {
    const char* name;
    std::vector<Bytes> segments;
    int expected;  // orientation, told by the decoded size and corner
};

TEST(JpegOrientationTest, TheFirstExifBlockDecidesAndABrokenOneMeansNormal) {
    // The signature stays intact and only the IFD offset points far outside, so this still counts
    // as an Exif block, just one without a readable tag.
    const Bytes broken = Edited(Block(6), [](Bytes& b) { Put32(b, exif::kIfdOffsetAt, 0xFFFFFF00); });
    // Segments without the Exif signature, such as XMP, an empty one or three letters of it, are
    // passed over. The first real Exif block then settles the matter: 6 followed by 3 gives 6, and
    // a broken block followed by 8 gives 1, since the search doesn't go on. A length of 0, less
    // than the field itself, must not stop the decode.
    const std::vector<SegmentCase> cases = {
        {"Exif after an XMP block", {App1Segment(kXmp), App1Segment(Block(6))}, 6},
        {"two Exif blocks", {App1Segment(Block(6)), App1Segment(Block(3))}, 6},
        {"a broken Exif block before a good one", {App1Segment(broken), App1Segment(Block(8))}, 1},
        {"an empty APP1 before Exif", {{0xFF, 0xE1, 0x00, 0x02}, App1Segment(Block(6))}, 6},
        {"an APP1 claiming length 0", {{0xFF, 0xE1, 0x00, 0x00}}, 1},
        {"an APP1 shorter than the signature", {App1Segment({'E', 'x', 'i'}), App1Segment(Block(5))}, 5},
        {"an Exif block of the greatest length", {App1Segment(Edited(Block(7), [](Bytes& b) { b.resize(65533, 0xEE); }))}, 7},
        {"Exif after a JFIF APP0", {{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}, App1Segment(Block(8))}, 8},
    };
    const Bytes plain = QuadrantJpeg(32, 16);
    for (const SegmentCase& c : cases) {
        const picture::DecodeResult result = picture::DecodePicture(WithSegments(plain, c.segments));
        ASSERT_TRUE(result) << c.name << ": " << result.reason;
        // Takes the table row for the expected orientation; the width check below then confirms
        // whether the sides were exchanged.
        ExpectCornersUpright(*result.picture, kCornerCases[c.expected - 1], 3, c.name);
        EXPECT_EQ(result.picture->width, c.expected >= 5 ? 16 : 32) << c.name;
    }
}

TEST(JpegOrientationTest, ManyApp1BlocksBeforeTheImageStillDecode) {
    // Thousands of large APP1 blocks are skipped as they are read, none kept.
    std::vector<Bytes> segments(300, App1Segment(Edited(kXmp, [](Bytes& b) { b.resize(30000, 'x'); })));
    // The Exif block stands in the middle, behind 150 others, so a width of 16 shows that the
    // search got that far.
    segments[150] = App1Segment(Block(6));
    const picture::DecodeResult result = picture::DecodePicture(WithSegments(QuadrantJpeg(32, 16), segments));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(result.picture->width, 16);
}

TEST(JpegOrientationTest, AnExifBlockRunningPastTheEndOfTheFileFailsCleanly) {
    const Bytes jpeg = Oriented(QuadrantJpeg(32, 16), 6);
    for (std::size_t cut : {std::size_t{6}, std::size_t{10}, std::size_t{20}, std::size_t{30}}) {
        const Bytes bytes = fixtures::Truncated(jpeg, cut);
        const picture::DecodeResult result = picture::DecodePicture(bytes);
        EXPECT_FALSE(result) << cut;
        // The invariants cover failures too, so a refused file also has to give an empty
        // complaint.
        EXPECT_EQ(picture::CheckDecodeResult(bytes, {}, result), "") << cut;
    }
    // A length reaching beyond the file swallows the image: no picture, and no read past the bytes.
    Bytes overlong = WithSegments(QuadrantJpeg(32, 16), {App1Segment(Block(6))});
    // The segment follows SOI, so its marker is at bytes 2 and 3 and its length at 4 and 5. 0xFFF0
    // claims 65520 bytes. Only the consistency of the result is asserted, not the reason given.
    overlong[4] = 0xFF, overlong[5] = 0xF0;
    const picture::DecodeResult result = picture::DecodePicture(overlong);
    EXPECT_EQ(picture::CheckDecodeResult(overlong, {}, result), "");
}

TEST(JpegOrientationTest, EveryFormatInvariantHoldsForOrientedPictures) {
    for (const CornerCase& c : kCornerCases) {
        // Neither 37 nor 13 is a multiple of 8, so the picture ends in partial blocks on both
        // sides, and each orientation puts those edges somewhere else.
        EXPECT_EQ(picture::DecodeAndCheck(Oriented(fixtures::PatternJpeg(37, 13), c.orientation)), "") << c.orientation;
    }
}

}  // namespace
