/*
 * Builds small PCX files in memory, decodes them with picture::DecodePicture and compares the
 * pixels with values worked out from the same layout. MakeImage pairs a colour layout with a pixel
 * function, which both fixtures::EncodePcx and Expected then use. The variant suite changes
 * version, line padding and run behaviour before encoding; the refusal suite encodes an intact
 * file first and then overwrites or cuts bytes.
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

enum class Kind { Indexed256, Rgb24, Mono, Ega16 };

// Red equals the index, so among up to 256 entries no two colours are alike and a wrong index
// shows. Green and blue wrap modulo 256: entry 60 has blue 255 - 300 = -45, stored as 211.
std::vector<Rgb> TestPalette(int count) {
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back(Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 3 + 1), static_cast<std::uint8_t>(255 - i * 5)});
    }
    return palette;
}

fixtures::PcxImage MakeImage(Kind kind, int width, int height) {
    fixtures::PcxImage layout;
    layout.width = width;
    layout.height = height;
    switch (kind) {
        case Kind::Indexed256:
            // The pixel formula yields indices up to 255, so the palette has to be full. Row 4
            // starts at 200 (0xC8), which PCX must write as a count byte followed by the value.
            layout.palette = TestPalette(256);
            // Mostly runs, with values >= 0xC0 that need escaping.
            layout.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x / 3 + y * 50) % 256); };
            break;
        case Kind::Rgb24:
            layout.planes = 3;
            layout.pixel = [](int x, int y) {
                const Rgb c = fixtures::Pattern(x, y);
                return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
            };
            break;
        case Kind::Mono:
            layout.bitsPerPlane = 1;
            // A square leaves remainder 0 or 1 when divided by 3, so row 1 has no set bit at all,
            // while row 0 begins 1, 0, 0, 1.
            layout.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x * x + y) % 3 == 0); };
            break;
        case Kind::Ega16:
            layout.bitsPerPlane = 1;
            // Four one-bit planes together carry one 4-bit index, so pixel values must stay within
            // 0 to 15.
            layout.planes = 4;
            layout.palette = TestPalette(16);
            layout.pixel = [](int x, int y) { return static_cast<std::uint32_t>((x + 3 * y) % 16); };
            break;
    }
    return layout;
}

// Unpacks the value as the matching case in MakeImage packed it. The palette kinds need v to be a
// valid index.
Px Expected(Kind kind, const fixtures::PcxImage& layout, int x, int y) {
    const std::uint32_t v = layout.pixel(x, y);
    switch (kind) {
        case Kind::Indexed256:
        case Kind::Ega16: {
            const Rgb c = layout.palette[v];
            return {c.r, c.g, c.b, 255};
        }
        case Kind::Rgb24:
            return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
        case Kind::Mono:
            return v ? Px{255, 255, 255, 255} : Px{0, 0, 0, 255};
    }
    return {};
}

struct PcxCase {
    const char* name;
    Kind kind;
    int width;
    int version = 5;
    int extraLinePadding = 0;
    bool runsAcrossLines = false;
};

class PcxVariantTest : public testing::TestWithParam<PcxCase> {};

TEST_P(PcxVariantTest, DecodesEveryPixel) {
    const PcxCase& c = GetParam();
    constexpr int kHeight = 7;
    fixtures::PcxImage layout = MakeImage(c.kind, c.width, kHeight);
    layout.version = c.version;
    layout.runsAcrossLines = c.runsAcrossLines;
    // The field counts the bytes of one plane, rounded up. In PaddedLinesEga, 5 pixels at 1 bit
    // give (5 + 7) / 8 = 1, and 2 more make 3. A decoder that failed to skip the padding would
    // shift the planes and rows that follow.
    if (c.extraLinePadding) layout.bytesPerLine = (c.width * layout.bitsPerPlane + 7) / 8 + c.extraLinePadding;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodePcx(layout));
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.format, picture::Format::Pcx);
    EXPECT_FALSE(p.hasAlpha);
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < c.width; ++x) {
            ASSERT_EQ(fixtures::PixelAt(p.frames[0].rgba, c.width, x, y), Expected(c.kind, layout, x, y)) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PcxVariantTest,
    testing::Values(PcxCase{"Indexed1", Kind::Indexed256, 1}, PcxCase{"Indexed5", Kind::Indexed256, 5},
                    PcxCase{"Indexed200", Kind::Indexed256, 200}, PcxCase{"Rgb1", Kind::Rgb24, 1},
                    PcxCase{"Rgb7", Kind::Rgb24, 7}, PcxCase{"Rgb64", Kind::Rgb24, 64}, PcxCase{"Mono1", Kind::Mono, 1},
                    PcxCase{"Mono13", Kind::Mono, 13}, PcxCase{"Mono64", Kind::Mono, 64}, PcxCase{"Ega3", Kind::Ega16, 3},
                    PcxCase{"Ega17", Kind::Ega16, 17}, PcxCase{"Version0", Kind::Mono, 9, 0},
                    PcxCase{"Version2", Kind::Ega16, 9, 2}, PcxCase{"Version3", Kind::Mono, 9, 3},
                    PcxCase{"Version4", Kind::Ega16, 9, 4}, PcxCase{"PaddedLinesIndexed", Kind::Indexed256, 5, 5, 7},
                    PcxCase{"PaddedLinesRgb", Kind::Rgb24, 5, 5, 3}, PcxCase{"PaddedLinesEga", Kind::Ega16, 5, 5, 2},
                    PcxCase{"RunsAcrossLinesIndexed", Kind::Indexed256, 30, 5, 0, true},
                    PcxCase{"RunsAcrossLinesMono", Kind::Mono, 30, 5, 0, true}),
    [](const testing::TestParamInfo<PcxCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    Kind kind;
    std::function<void(Bytes&)> damage;
    const char* reason;
};

class PcxRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(PcxRefusalTest, FailsWithReason) {
    Bytes pcx = fixtures::EncodePcx(MakeImage(GetParam().kind, 10, 4));
    GetParam().damage(pcx);
    const picture::DecodeResult result = picture::DecodePicture(pcx);
    EXPECT_FALSE(result);
    // The prefix shows that the data was still taken for PCX and then refused, not passed over as
    // an unknown format.
    EXPECT_THAT(result.reason, testing::StartsWith("pcx: "));
    EXPECT_THAT(result.reason, HasSubstr(GetParam().reason));
}

// Offsets 4, 6, 8 and 10 hold the left, top, right and bottom edges, 65 the plane count and 66 the
// bytes per line, where 9 is one too few for 10 eight-bit samples. The 256-colour palette is the
// last 768 bytes, behind a 0x0C marker, hence size - 769; cutting one byte moves that position off
// the marker.
INSTANTIATE_TEST_SUITE_P(
    Headers, PcxRefusalTest,
    testing::Values(
        RefusalCase{"Version1", Kind::Mono, [](Bytes& b) { b[1] = 1; }, "version 1"},
        RefusalCase{"Version6", Kind::Mono, [](Bytes& b) { b[1] = 6; }, "version 6"},
        RefusalCase{"TwoPlanes", Kind::Mono, [](Bytes& b) { b[65] = 2; }, "2 planes of 1 bits"},
        RefusalCase{"FourBitsOnePlane", Kind::Mono, [](Bytes& b) { b[3] = 4; }, "1 planes of 4 bits"},
        RefusalCase{"WindowInsideOut", Kind::Rgb24, [](Bytes& b) { fixtures::PutU16le(b, 8, 5); }, "not positive"},
        RefusalCase{"Gigantic", Kind::Rgb24, [](Bytes& b) { fixtures::PutU16le(b, 4, 0); fixtures::PutU16le(b, 6, 0);
                                                            // Edges are inclusive, so 0 to 65535 asks for 65536
                                                            // pixels each way.
                                                            fixtures::PutU16le(b, 8, 65535); fixtures::PutU16le(b, 10, 65535); },
                    "budget"},
        RefusalCase{"LinesTooShort", Kind::Rgb24, [](Bytes& b) { fixtures::PutU16le(b, 66, 9); }, "bytes per line"},
        RefusalCase{"PaletteMarkerMissing", Kind::Indexed256, [](Bytes& b) { b[b.size() - 769] = 0x0B; }, "palette missing"},
        RefusalCase{"PaletteCut", Kind::Indexed256, [](Bytes& b) { b.resize(b.size() - 1); }, "palette missing"},
        RefusalCase{"DataCut", Kind::Rgb24, [](Bytes& b) { b.resize(b.size() - 5); }, "truncated"},
        RefusalCase{"HeaderCut", Kind::Rgb24, [](Bytes& b) { b.resize(100); }, "header truncated"},
        RefusalCase{"TallerThanTheData", Kind::Ega16, [](Bytes& b) { fixtures::PutU16le(b, 10, 20 + 400); }, "truncated"}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Byte 2 is the encoding flag, 1 for run-length coding. With 0 there the expected reason lacks the
// "pcx: " prefix, so the file must be turned away while its format is being identified.
TEST(PcxTest, UncompressedEncodingIsNotRecognised) {
    Bytes pcx = fixtures::EncodePcx(MakeImage(Kind::Mono, 8, 2));
    pcx[2] = 0;
    const picture::DecodeResult result = picture::DecodePicture(pcx);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("not a picture"));
}

}  // namespace
