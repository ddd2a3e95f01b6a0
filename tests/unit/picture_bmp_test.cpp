/*
 * Drives picture::DecodePicture with BMP files, most of them encoded in memory by the fixtures,
 * and compares the pixels with values worked out here. A layout carries a function giving the raw
 * pixel at x, y; the expected side calls the same generators again and converts to RGBA, so
 * nothing is read back from the file. Refusal tests encode a sound file, damage chosen fields, and
 * check the text of the reason. Later groups cover bit masks, alpha, longer headers, colour
 * profiles and files from ImageMagick.
 */
#include <bit>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Rgb;
using testing::HasSubstr;

// Blue is 255 - i, so no two of up to 256 entries are alike and a wrong index shows as a wrong
// colour. Red and green wrap at 256: entry 5 is 10, 97, 250.
std::vector<Rgb> Palette(int count) {
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back(Rgb{static_cast<std::uint8_t>(i * 53 + 1), static_cast<std::uint8_t>(i * 19 + 2),
                              static_cast<std::uint8_t>(255 - i)});
    }
    return palette;
}

// The remainder keeps the index inside a full table of 2^bits entries. The x * y term makes rows
// differ by more than a shift, so swapped or skewed rows are noticed. At 4 bits, (5, 2) gives 35 +
// 6 + 10 = 51, and 51 % 16 = 3.
unsigned IndexAt(int x, int y, int bits) {
    return static_cast<unsigned>(x * 7 + y * 3 + x * y) % (1u << bits);
}

// Packs as 0xAARRGGBB, which in little-endian order is the blue, green, red, fourth byte sequence
// of a 32-bit BMP pixel.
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
        // Captures bits by value because the layout outlives this call.
        layout.pixel = [bits](int x, int y) { return IndexAt(x, y, bits); };
    } else {
        layout.pixel = [](int x, int y) { return Argb(fixtures::Pattern(x, y), static_cast<std::uint8_t>(x)); };
    }
    return layout;
}

// Works the colour out from the coordinates again instead of from the encoded bytes. Alpha is 255
// at every depth here, so the junk MakeImage puts in the fourth byte must not come through.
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
    // A negative height marks a file whose rows are stored from the top. The picture must come out
    // the same either way, with a positive height of 5.
    const fixtures::DibImage layout = MakeImage(c.bits, c.width, c.topDown ? -kHeight : kHeight);
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(layout));
    // Stops the test here on failure, since the picture is dereferenced on the next line.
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

// BMP rows are padded to 4 bytes, and these widths fall on both sides of that boundary. At 24
// bits, width 3 needs 9 bytes padded to 12; at 1 bit, width 32 fills 4 bytes exactly while 33
// needs 8. Five depths, ten widths and two row orders make 100 cases.
std::vector<BmpCase> AllDepthsAndWidths() {
    std::vector<BmpCase> cases;
    for (int bits : {1, 4, 8, 24, 32}) {
        for (int width : {1, 2, 3, 5, 7, 9, 17, 31, 32, 33}) {
            for (bool topDown : {false, true}) cases.push_back({bits, width, topDown});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpDepthTest, testing::ValuesIn(AllDepthsAndWidths()),
                         [](const testing::TestParamInfo<BmpCase>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique, so the name is built from all three fields, as in
                             // 24bit_3wide_topDown.
                             return std::to_string(info.param.bits) + "bit_" + std::to_string(info.param.width) + "wide" +
                                    (info.param.topDown ? "_topDown" : "");
                         });

TEST(BmpTest, ZeroColourCountMeansAFullTable) {
    fixtures::DibImage layout = MakeImage(4, 6, 3);
    // A colours-used field of zero stands for the full 2^bits entries, 16 here. Pixel (5, 2) has
    // index 3, so a decoder that took the zero literally would not find its colour.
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
    // The four indices are 0, 1, 0 and 9, while the table has two entries. Index 9 must give
    // opaque black, not bytes from beyond the table.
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
    // Position 46 is the colours-used field. 100000 is far more than the 256 entries an 8-bit
    // image can use, and the decoder must still find the right colours.
    fixtures::PutU32le(bmp, 46, 100000);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 3, 2, 1), ExpectedPixel(layout, 2, 1));
}

TEST(BmpTest, PixelDataIsTakenFromTheOffsetField) {
    // A gap between the headers and the pixels.
    fixtures::DibImage layout = MakeImage(24, 3, 2);
    Bytes bmp = fixtures::EncodeBmp(layout);
    // The headers end at 14 + 40 = 54. Six bytes are put in there and the pixel offset at position
    // 10 is moved to 60, so a decoder that assumes pixels at 54 reads the filler.
    bmp.insert(bmp.begin() + 54, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    fixtures::PutU32le(bmp, 10, 60);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 3, 0, 0), ExpectedPixel(layout, 0, 0));
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 3, 2, 1), ExpectedPixel(layout, 2, 1));
}

struct RefusalCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* reason;
};

class BmpRefusalTest : public testing::TestWithParam<RefusalCase> {};

// Each case starts from the same sound 8-bit image, 5 by 4, so the one change made by damage is
// what causes the refusal. The prefix check shows that the BMP decoder gave the reason.
TEST_P(BmpRefusalTest, FailsWithReason) {
    Bytes bmp = fixtures::EncodeBmp(MakeImage(8, 5, 4));
    GetParam().damage(bmp);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("bmp: "));
    EXPECT_THAT(result.reason, HasSubstr(GetParam().reason));
}

// The patched positions are the pixel offset at 10, header size at 14, width at 18, height at 22,
// bits per pixel at 28 and compression at 30. Rows of 5 pixels take 8 bytes, so raising the height
// from 4 to 5 asks for 40 bytes where 32 exist. Height 0x80000000 has no positive 32-bit
// counterpart, so it must be refused on size without being negated in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Headers, BmpRefusalTest,
    testing::Values(
        RefusalCase{"Rle8", [](Bytes& b) { fixtures::PutU32le(b, 30, 1); }, "compression 1"},
        RefusalCase{"Rle4", [](Bytes& b) { fixtures::PutU32le(b, 30, 2); }, "compression 2"},
        RefusalCase{"Bitfields", [](Bytes& b) { fixtures::PutU32le(b, 30, 3); }, "compression 3"},
        RefusalCase{"EmbeddedJpeg", [](Bytes& b) { fixtures::PutU32le(b, 30, 4); }, "compression 4"},
        RefusalCase{"CoreHeader", [](Bytes& b) { fixtures::PutU32le(b, 14, 12); }, "info header of 12"},
        RefusalCase{"V4HeaderLongerThanTheFile", [](Bytes& b) { fixtures::PutU32le(b, 14, 108); b.resize(100); }, "headers truncated"},
        RefusalCase{"V5HeaderLongerThanTheFile", [](Bytes& b) { fixtures::PutU32le(b, 14, 124); b.resize(130); }, "headers truncated"},
        RefusalCase{"TwoBits", [](Bytes& b) { fixtures::PutU16le(b, 28, 2); }, "2 bits per pixel"},
        RefusalCase{"SixtyFourBits", [](Bytes& b) { fixtures::PutU16le(b, 28, 64); }, "64 bits per pixel"},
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
    // 20 is less than the 54 bytes of headers, so the header fields themselves would be read as
    // pixels.
    fixtures::PutU32le(bmp, 10, 20);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, HasSubstr("inside the headers"));
}

}  // namespace

namespace {

using Masks = std::array<std::uint32_t, 4>;  // red, green, blue, alpha

// Channel values reaching both ends of each mask's range and much in between.
std::uint32_t ChannelValue(std::uint32_t mask, int x, int y, int channel) {
    if (mask == 0) return 0;
    // The shift is done in 64 bits because a mask may have all 32 bits set, and shifting a 32-bit
    // one by 32 is undefined. Five bits give 31.
    const std::uint64_t max = (std::uint64_t{1} << std::popcount(mask)) - 1;
    // The three terms spread the extremes over pixels and channels. At (0, 0), channel 0 gets 0
    // and channel 1 its maximum, while channel 2 of a 5-bit mask gets 1954 % 32 = 2.
    switch ((x + 2 * y + channel) % 5) {
        case 0: return 0;
        case 1: return static_cast<std::uint32_t>(max);
        // The remainder by max + 1 keeps the value within the mask; for a 32-bit mask that divisor
        // is 2^32, hence the 64-bit arithmetic.
        default: return static_cast<std::uint32_t>((static_cast<std::uint64_t>(x) * 2654435761u + y * 40503u + channel * 977u) % (max + 1));
    }
}

// Bits no mask reads, different in every pixel, so a decoder that reads them shows it.
std::uint32_t Junk(int x, int y) {
    return static_cast<std::uint32_t>(x) * 0x9E3779B9u ^ static_cast<std::uint32_t>(y) * 0x7F4A7C15u;
}

// Describes one masked file. The two mask sets differ where the decoder must disregard what the
// header says, such as the alpha mask of an uncompressed file.
struct MaskedCase {
    const char* name;
    std::uint32_t infoBytes;
    // 0 is plain RGB, 3 is bit fields with three colour masks, and 6 is bit fields with an alpha
    // mask as well.
    std::uint32_t compression;
    int bits;
    Masks written;  // what the file's header (or the masks after it) says
    Masks read;     // what the pixels mean
    bool topDown = false;
};

// Builds a file whose header carries the written masks while its pixels are packed by the read
// ones. A decoder that follows the wrong set therefore gets wrong colours.
fixtures::BmpLayout MaskedLayout(const MaskedCase& c, int width, int height) {
    fixtures::BmpLayout layout;
    layout.width = width;
    layout.height = c.topDown ? -height : height;
    layout.bits = c.bits;
    layout.infoBytes = c.infoBytes;
    layout.compression = c.compression;
    layout.masks = c.written;
    // The pixel function outlives the case, which some callers pass as a temporary, so it captures
    // a copy and not the reference.
    const Masks read = c.read;
    const std::uint32_t used = read[0] | read[1] | read[2] | read[3];
    // A shift by 32 would be undefined, so the full depth is written out.
    const std::uint32_t depth = c.bits == 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << c.bits) - 1;
    layout.pixel = [read, used, depth](int x, int y) {
        const std::uint32_t pixel = fixtures::PackMasked(
            read, {ChannelValue(read[0], x, y, 0), ChannelValue(read[1], x, y, 1), ChannelValue(read[2], x, y, 2),
                   ChannelValue(read[3], x, y, 3)});
        // Junk goes only into bits that belong to the pixel and to no mask. For 555 the masks
        // cover 0x7FFF of 0xFFFF, which leaves the top bit.
        return pixel | (Junk(x, y) & ~used & depth);
    };
    return layout;
}

// The expected RGBA: each channel's value is scaled from its mask's width to 8 bits. Without an
// alpha mask the pixel is opaque, so zero there means 255 and not transparent.
std::array<std::uint8_t, 4> MaskedPixel(const Masks& read, int x, int y) {
    std::array<std::uint8_t, 4> out{};
    for (int i = 0; i < 3; ++i) out[i] = fixtures::ScaledTo8Bits(read[i], ChannelValue(read[i], x, y, i));
    out[3] = read[3] == 0 ? 255 : fixtures::ScaledTo8Bits(read[3], ChannelValue(read[3], x, y, 3));
    return out;
}

// Red, green and blue masks of 8 bits each, with the top byte unused: the order plain 32-bit BMP
// pixels have.
constexpr Masks kBgrx{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
constexpr Masks kBgra{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// Channels in an unusual order, as bmpsuite has them, so that only a decoder reading the masks passes.
constexpr Masks kShuffled{0x000000FF, 0xFF000000, 0x0000FF00, 0};
constexpr Masks kShuffledAlpha{0x0000FF00, 0x000000FF, 0xFF000000, 0x00FF0000};
// Five bits for each colour, leaving bit 15 unused; this is also what uncompressed 16-bit pixels
// mean by default.
constexpr Masks kRgb555{0x7C00, 0x03E0, 0x001F, 0};
// Green has six bits, so no bit of the pixel is left over.
constexpr Masks kRgb565{0xF800, 0x07E0, 0x001F, 0};

class BmpMaskTest : public testing::TestWithParam<MaskedCase> {};

TEST_P(BmpMaskTest, DecodesEveryChannelScaledExactly) {
    const MaskedCase& c = GetParam();
    // Eleven columns take in each remainder ChannelValue switches on, so each row holds both ends
    // of every channel's range. At 16 bits a row is 22 bytes and needs 2 of padding.
    constexpr int kWidth = 11, kHeight = 6;
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(MaskedLayout(c, kWidth, kHeight)));
    ASSERT_TRUE(result) << result.reason;
    const picture::Picture& p = *result.picture;
    EXPECT_EQ(p.format, picture::Format::Bmp);
    ASSERT_EQ(p.width, kWidth);
    ASSERT_EQ(p.height, kHeight);
    // Every alpha channel here has transparent and translucent pixels.
    EXPECT_EQ(p.hasAlpha, c.read[3] != 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(fixtures::PixelAt(p.frames[0].rgba, kWidth, x, y), MaskedPixel(c.read, x, y)) << x << "," << y;
        }
    }
}

// The shapes of bmpsuite's g/ and q/ files with bit fields and larger headers, and of the writers that make them.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BmpMaskTest,
    testing::Values(
        MaskedCase{"Bitfields32ShuffledAfterA40ByteHeader", 40, 3, 32, kShuffled, kShuffled},  // g/rgb32bf
        MaskedCase{"Bitfields32DefaultOrderAfterA40ByteHeader", 40, 3, 32, kBgrx, kBgrx},      // g/rgb32bfdef
        MaskedCase{"Rgb32WithTheFourthByteSet", 40, 0, 32, kBgrx, kBgrx},                     // q/rgb32fakealpha
        MaskedCase{"Rgb16Default555WithTheTopBitSet", 40, 0, 16, kRgb555, kRgb555},           // g/rgb16, q/rgb16faketrns
        MaskedCase{"Bitfields16As555", 40, 3, 16, kRgb555, kRgb555},                          // g/rgb16bfdef
        MaskedCase{"Bitfields16As565", 40, 3, 16, kRgb565, kRgb565},                          // g/rgb16-565
        MaskedCase{"Bitfields16As231", 40, 3, 16, {0x0030, 0x000E, 0x0001, 0}, {0x0030, 0x000E, 0x0001, 0}},  // q/rgb16-231
        MaskedCase{"Bitfields16As3103", 40, 3, 16, {0xE000, 0x1FF8, 0x0007, 0}, {0xE000, 0x1FF8, 0x0007, 0}},  // q/rgb16-3103
        MaskedCase{"Bitfields32As111110", 40, 3, 32, {0xFFE00000, 0x001FFC00, 0x000003FF, 0},
                   {0xFFE00000, 0x001FFC00, 0x000003FF, 0}},  // q/rgb32-111110
        MaskedCase{"Bitfields32As7187", 40, 3, 32, {0xFE000000, 0x01FFFF80, 0x0000007F, 0},
                   {0xFE000000, 0x01FFFF80, 0x0000007F, 0}},  // q/rgb32-7187
        MaskedCase{"OneMaskOfAll32Bits", 40, 3, 32, {0xFFFFFFFF, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0}},
        MaskedCase{"AnEmptyMaskReadsAsZero", 40, 3, 16, {0xFF00, 0x00FF, 0, 0}, {0xFF00, 0x00FF, 0, 0}},  // b/rgb16-880
        MaskedCase{"Bitfields32ShuffledInA52ByteHeader", 52, 3, 32, kShuffled, kShuffled},  // q/rgb32h52
        MaskedCase{"Rgba32ShuffledInA56ByteHeader", 56, 3, 32, kShuffledAlpha, kShuffledAlpha},  // q/rgba32h56
        MaskedCase{"Rgba32ShuffledInAV4Header", 108, 3, 32, kShuffledAlpha, kShuffledAlpha},
        MaskedCase{"Rgba32ShuffledInAV5Header", 124, 3, 32, kShuffledAlpha, kShuffledAlpha},  // q/rgba32
        MaskedCase{"Bgra32InAV5HeaderAsImageMagickWritesIt", 124, 3, 32, kBgra, kBgra},
        MaskedCase{"Rgba32As1010102", 124, 3, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                   {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},  // q/rgba32-1010102
        MaskedCase{"Rgba32As61754", 124, 3, 32, {0xFC000000, 0x03FFFE00, 0x000001F0, 0x0000000F},
                   {0xFC000000, 0x03FFFE00, 0x000001F0, 0x0000000F}},  // q/rgba32-61754
        MaskedCase{"Rgba16As4444", 124, 3, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x0F00, 0x00F0, 0x000F, 0xF000}},  // q/rgba16-4444
        MaskedCase{"Rgba16As5551", 124, 3, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x7C00, 0x03E0, 0x001F, 0x8000}},  // q/rgba16-5551
        MaskedCase{"Rgba16As1924", 124, 3, 16, {0x8000, 0x7FC0, 0x0030, 0x000F}, {0x8000, 0x7FC0, 0x0030, 0x000F}},  // q/rgba16-1924
        MaskedCase{"AlphaBitfieldsAfterA40ByteHeader", 40, 6, 32, kShuffledAlpha, kShuffledAlpha},  // q/rgba32abf
        MaskedCase{"AlphaBitfields16AfterA40ByteHeader", 40, 6, 16, {0x0F00, 0x00F0, 0x000F, 0xF000},
                   {0x0F00, 0x00F0, 0x000F, 0xF000}},
        // Windows documents the fourth byte of BI_RGB pixels as unused, whatever the header's alpha mask says.
        MaskedCase{"Rgb32InAV5HeaderIgnoresTheAlphaMask", 124, 0, 32, kBgra, kBgrx},
        MaskedCase{"Rgb32InAV4HeaderIgnoresTheMasks", 108, 0, 32, kShuffledAlpha, kBgrx},
        MaskedCase{"Rgb16InA56ByteHeaderIgnoresTheMasks", 56, 0, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, kRgb555},
        MaskedCase{"Rgb24InAV5Header", 124, 0, 24, kBgra, kBgrx},
        // Bit fields of a 40-byte header have no alpha mask: the fourth byte is unused.
        MaskedCase{"BitfieldsAfterA40ByteHeaderHaveNoAlpha", 40, 3, 32, kBgra, kBgrx},
        MaskedCase{"ZeroAlphaMaskMeansOpaque", 124, 3, 32, kBgrx, kBgrx},
        // The 32-bit alpha mask some writers give 16-bit pixels lies beyond their bits: no alpha.
        MaskedCase{"AlphaMaskBeyondSixteenBitsIsAbsent", 124, 3, 16, {0x7C00, 0x03E0, 0x001F, 0xFF000000}, kRgb555},
        MaskedCase{"TopDownV5Bitfields", 124, 3, 32, kShuffledAlpha, kShuffledAlpha, true},
        MaskedCase{"TopDownBitfields16", 40, 3, 16, kRgb565, kRgb565, true}),
    [](const testing::TestParamInfo<MaskedCase>& info) { return std::string(info.param.name); });

// Sets only the size and the pixels; header size, depth, compression and masks stay at the
// defaults of BmpLayout. The alpha function is captured by value because callers pass temporaries.
fixtures::BmpLayout V5Bgra(int width, int height, std::function<std::uint8_t(int x, int y)> alpha) {
    fixtures::BmpLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pixel = [alpha](int x, int y) {
        const Rgb c = fixtures::Pattern(x, y);
        return Argb(c, alpha(x, y));
    };
    return layout;
}

// With no non-zero value anywhere, the alpha channel counts as unused: colours are kept, each
// pixel becomes opaque and hasAlpha is false. Taken literally, the picture would be invisible.
TEST(BmpAlphaTest, AnAlphaChannelOfZerosIsOpaqueAsBrowsersOfChromiumShowIt) {
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(V5Bgra(9, 4, [](int, int) { return 0; })));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_FALSE(result.picture->hasAlpha);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 9; ++x) {
            const Rgb c = fixtures::Pattern(x, y);
            ASSERT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 9, x, y), (std::array<std::uint8_t, 4>{c.r, c.g, c.b, 255}));
        }
    }
}

TEST(BmpAlphaTest, OneNonZeroAlphaMakesTheZerosTransparent) {
    // The only non-zero alpha is the last pixel read (top right of a bottom-up file).
    const picture::DecodeResult result =
        picture::DecodePicture(fixtures::EncodeBmp(V5Bgra(5, 3, [](int x, int y) { return x == 4 && y == 0 ? 1 : 0; })));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_TRUE(result.picture->hasAlpha);
    // Pixel (0, 2) is the first one stored, long before the non-zero alpha is met. It must still
    // end at 0, so whether the channel is unused can be settled only after the last pixel is read.
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 5, 0, 2)[3], 0);
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 5, 4, 0)[3], 1);
}

// hasAlpha tells whether blending is needed, not whether the file has an alpha mask, so a channel
// of 255 throughout reports false.
TEST(BmpAlphaTest, AnAlphaChannelOfOnlyOpaquePixelsNeedsNoBlending) {
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(V5Bgra(6, 2, [](int, int) { return 255; })));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_FALSE(result.picture->hasAlpha);
}

TEST(BmpAlphaTest, TranslucentPixelsStayStraightForTheBoxToBlend) {
    // The four alphas are 0, 85, 170 and 255. Colours must come back unmultiplied, even under
    // alpha 0, where premultiplying would have turned them black.
    const picture::DecodeResult result =
        picture::DecodePicture(fixtures::EncodeBmp(V5Bgra(4, 1, [](int x, int) { return static_cast<std::uint8_t>(x * 85); })));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_TRUE(result.picture->hasAlpha);
    for (int x = 0; x < 4; ++x) {
        const Rgb c = fixtures::Pattern(x, 0);
        EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 4, x, 0),
                  (std::array<std::uint8_t, 4>{c.r, c.g, c.b, static_cast<std::uint8_t>(x * 85)}));
    }
}

// Pairs an info header size with a palette depth; the layout's remaining fields are the same for
// each pair.
struct PaletteHeaderCase {
    std::uint32_t infoBytes;
    int bits;
};

class BmpPaletteHeaderTest : public testing::TestWithParam<PaletteHeaderCase> {};

// g/pal8v4 and g/pal8v5, and ImageMagick's palette files: the table follows the larger header.
TEST_P(BmpPaletteHeaderTest, TheColourTableFollowsTheHeader) {
    const PaletteHeaderCase& c = GetParam();
    constexpr int kWidth = 9, kHeight = 4;
    fixtures::BmpLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    layout.bits = c.bits;
    layout.infoBytes = c.infoBytes;
    // Palette images are uncompressed, so whatever masks a longer header has room for play no
    // part.
    layout.compression = 0;
    layout.palette = Palette(1 << c.bits);
    const int bits = c.bits;
    layout.pixel = [bits](int x, int y) { return IndexAt(x, y, bits); };
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(layout));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_FALSE(result.picture->hasAlpha);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb e = layout.palette[IndexAt(x, y, bits)];
            ASSERT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, kWidth, x, y), (std::array<std::uint8_t, 4>{e.r, e.g, e.b, 255}))
                << x << "," << y;
        }
    }
}

// The table starts at 14 plus the header size: 66 for 52 bytes, 70 for 56, 122 for 108 and 138 for
// 124. A decoder with 54 fixed in it would read header bytes as colours.
INSTANTIATE_TEST_SUITE_P(Headers, BmpPaletteHeaderTest,
                         testing::Values(PaletteHeaderCase{52, 8}, PaletteHeaderCase{56, 4}, PaletteHeaderCase{108, 8},
                                         PaletteHeaderCase{124, 8}, PaletteHeaderCase{124, 4}, PaletteHeaderCase{124, 1}),
                         [](const testing::TestParamInfo<PaletteHeaderCase>& info) {
                             return std::to_string(info.param.infoBytes) + "bytes_" + std::to_string(info.param.bits) + "bit";
                         });

TEST(BmpTest, BitfieldsWithAColourTableSkipTheTable) {
    // g/rgb16-565pal: masks, then a table the pixels do not use, then the pixels.
    MaskedCase c{"", 40, 3, 16, kRgb565, kRgb565};
    fixtures::BmpLayout layout = MaskedLayout(c, 5, 3);
    // Three masks take 12 bytes and sixteen entries 64, so the pixels start at 54 + 12 + 64 = 130.
    // Reading them straight after the masks would decode the table instead.
    layout.palette = Palette(16);
    const picture::DecodeResult result = picture::DecodePicture(fixtures::EncodeBmp(layout));
    ASSERT_TRUE(result) << result.reason;
    EXPECT_EQ(fixtures::PixelAt(result.picture->frames[0].rgba, 5, 4, 2), MaskedPixel(kRgb565, 4, 2));
}

Bytes ProfileBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One way of filling the colour space fields. profile changes the layout before encoding and
// damage the bytes after it; either may be null.
struct ProfileCase {
    const char* name;
    std::uint32_t colourSpace;
    std::function<void(fixtures::BmpLayout&)> profile;
    std::function<void(Bytes&)> damage;
};

class BmpColourSpaceTest : public testing::TestWithParam<ProfileCase> {};

// Colour spaces, gamma and profiles are not read: every file decodes to the pixels of an sRGB one.
TEST_P(BmpColourSpaceTest, IsIgnored) {
    // Alpha runs from 0 at the top left to 40 * 5 + 2 = 202, so the comparison covers transparent
    // and translucent pixels as well as colours.
    const fixtures::BmpLayout plain = V5Bgra(6, 3, [](int x, int y) { return static_cast<std::uint8_t>(40 * x + y); });
    const picture::DecodeResult reference = picture::DecodePicture(fixtures::EncodeBmp(plain));
    ASSERT_TRUE(reference) << reference.reason;

    fixtures::BmpLayout layout = plain;
    layout.colourSpace = GetParam().colourSpace;
    // Calling an empty std::function throws, so the optional steps are tested first.
    if (GetParam().profile) GetParam().profile(layout);
    Bytes bmp = fixtures::EncodeBmp(layout);
    if (GetParam().damage) GetParam().damage(bmp);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    ASSERT_TRUE(result) << result.reason;
    // The reference has the same pixels and was decoded by the same code, so any difference comes
    // from the colour space fields or the profile.
    EXPECT_EQ(result.picture->frames[0].rgba, reference.picture->frames[0].rgba);
}

// Positions are 14 for the file header plus an offset into the info header. Bytes 60 to 95 hold
// the nine words of the colour endpoints, 112 the profile's offset and 116 its size. The far
// offset and size must have no effect, and neither must a profile of 64 bytes at 124, directly
// after the header.
INSTANTIATE_TEST_SUITE_P(
    V5, BmpColourSpaceTest,
    testing::Values(
        ProfileCase{"WindowsColourSpace", 0x57696E20, nullptr, nullptr},  // 'Win '
        ProfileCase{"CalibratedRgb", 0, nullptr,
                    [](Bytes& b) { for (std::size_t at = 14 + 60; at < 14 + 96; at += 4) fixtures::PutU32le(b, at, 0x40000000); }},
        ProfileCase{"EmbeddedProfile", 0x4D424544,  // 'MBED'
                    [](fixtures::BmpLayout& l) { l.profile = ProfileBytes(std::string(132, '\x7F')); }, nullptr},
        // A linked profile names a file, which is never opened: not a missing one, nor a FIFO that would block.
        ProfileCase{"LinkedProfileNamingAPath", 0x4C494E4B,  // 'LINK'
                    [](fixtures::BmpLayout& l) { l.profile = ProfileBytes(std::string("/nonexistent/linked.icc") + '\0'); }, nullptr},
        ProfileCase{"LinkedProfileNamingAShare", 0x4C494E4B,
                    [](fixtures::BmpLayout& l) { l.profile = ProfileBytes(std::string("\\\\server\\share\\p.icc") + '\0'); }, nullptr},
        ProfileCase{"ProfileFarPastTheEnd", 0x4D424544, nullptr,
                    [](Bytes& b) { fixtures::PutU32le(b, 14 + 112, 0xFFFFFFF0u); fixtures::PutU32le(b, 14 + 116, 0xFFFFFFF0u); }},
        ProfileCase{"ProfileOverlappingThePixels", 0x4D424544, nullptr,
                    [](Bytes& b) { fixtures::PutU32le(b, 14 + 112, 124); fixtures::PutU32le(b, 14 + 116, 64); }}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// make builds the layout, damage changes the encoded bytes unless it is null, and reason is text
// the refusal must contain.
struct MaskRefusalCase {
    const char* name;
    std::function<fixtures::BmpLayout()> make;
    std::function<void(Bytes&)> damage;
    const char* reason;
};

// Uses one set of masks for both header and pixels, so a refusal does not come from the two
// disagreeing.
fixtures::BmpLayout Layout(std::uint32_t infoBytes, std::uint32_t compression, int bits, Masks masks) {
    return MaskedLayout(MaskedCase{"", infoBytes, compression, bits, masks, masks}, 4, 3);
}

class BmpMaskRefusalTest : public testing::TestWithParam<MaskRefusalCase> {};

TEST_P(BmpMaskRefusalTest, FailsWithReason) {
    Bytes bmp = fixtures::EncodeBmp(GetParam().make());
    if (GetParam().damage) GetParam().damage(bmp);
    const picture::DecodeResult result = picture::DecodePicture(bmp);
    EXPECT_FALSE(result);
    EXPECT_THAT(result.reason, testing::StartsWith("bmp: "));
    EXPECT_THAT(result.reason, HasSubstr(GetParam().reason));
}

// After a 40-byte header the masks start at 54, four bytes each. Cutting at 54 + 8 leaves two of
// three, and with compression 6 a cut at 54 + 12 leaves three of four. The overlapping pair
// 0x00FF0000 and 0x0001FF00 shares bit 16, and 0xF00F has a gap between its two runs. Pixel
// offsets 58 and 100 lie before the ends of the masks and of the V5 header, at 66 and 138.
INSTANTIATE_TEST_SUITE_P(
    Masks, BmpMaskRefusalTest,
    testing::Values(
        MaskRefusalCase{"OverlappingColourMasks", [] { return Layout(40, 3, 32, {0x00FF0000, 0x0001FF00, 0xFF, 0}); }, nullptr,
                        "bit masks 0x00FF0000 and 0x0001FF00 overlap"},
        MaskRefusalCase{"AlphaOverlappingBlue", [] { return Layout(124, 3, 32, {0x00FF0000, 0xFF00, 0xFF, 0xF000}); },
                        nullptr, "overlap"},
        MaskRefusalCase{"MaskWithAGap", [] { return Layout(40, 3, 16, {0xF000, 0x0F00, 0x00F0, 0}); },
                        [](Bytes& b) { fixtures::PutU32le(b, 54, 0xF00F); }, "bit mask 0x0000F00F is not one run of bits"},
        MaskRefusalCase{"AlphaMaskWithAGap", [] { return Layout(56, 3, 32, {0xFF0000, 0xFF00, 0xFF, 0x81000000}); }, nullptr,
                        "not one run of bits"},
        MaskRefusalCase{"MasksCutOffAfterA40ByteHeader", [] { return Layout(40, 3, 32, kBgrx); },
                        [](Bytes& b) { b.resize(54 + 8); }, "bit masks truncated"},
        MaskRefusalCase{"FourthMaskCutOff", [] { return Layout(40, 6, 32, kBgra); }, [](Bytes& b) { b.resize(54 + 12); },
                        "bit masks truncated"},
        MaskRefusalCase{"PixelsStartingInTheMasks", [] { return Layout(40, 3, 32, kBgrx); },
                        [](Bytes& b) { fixtures::PutU32le(b, 10, 54 + 4); }, "inside the headers"},
        MaskRefusalCase{"PixelsStartingInTheV5Header", [] { return Layout(124, 3, 32, kBgra); },
                        [](Bytes& b) { fixtures::PutU32le(b, 10, 100); }, "inside the headers"},
        MaskRefusalCase{"V5HeaderLongerThanTheFile", [] { return Layout(124, 3, 32, kBgra); }, [](Bytes& b) { b.resize(120); },
                        "headers truncated"},
        MaskRefusalCase{"BitfieldsOf24Bits", [] { return Layout(124, 3, 24, kBgrx); }, nullptr,
                        "compression 3 is not supported with 24 bits"},
        MaskRefusalCase{"AlphaBitfieldsOf8Bits",
                        [] {
                            // Gives the 8-bit image a full table and indices within it, so that
                            // the pairing of compression and depth is what remains to be refused.
                            fixtures::BmpLayout l = Layout(40, 6, 8, kBgrx);
                            l.palette = Palette(256);
                            l.pixel = [](int x, int) { return static_cast<std::uint32_t>(x); };
                            return l;
                        },
                        nullptr, "compression 6 is not supported with 8 bits"},
        MaskRefusalCase{"PixelsCutInAV5File", [] { return Layout(124, 3, 32, kBgra); }, [](Bytes& b) { b.pop_back(); },
                        "pixel data truncated"},
        MaskRefusalCase{"Os2V2Header", [] { return Layout(40, 0, 24, kBgrx); }, [](Bytes& b) { fixtures::PutU32le(b, 14, 64); },
                        "info header of 64"},
        MaskRefusalCase{"HeaderOf66Bytes", [] { return Layout(124, 3, 32, kBgra); },
                        [](Bytes& b) { fixtures::PutU32le(b, 14, 66); }, "info header of 66"},  // b/badheadersize
        MaskRefusalCase{"HeaderSizeNearTheTopOfItsRange", [] { return Layout(124, 3, 32, kBgra); },
                        [](Bytes& b) { fixtures::PutU32le(b, 14, 0xFFFFFFFFu); }, "info header of 4294967295"}),
    [](const testing::TestParamInfo<MaskRefusalCase>& info) { return std::string(info.param.name); });

TEST(BmpTest, EveryCutOfAV5FileIsRefusedWithoutReadingPastIt) {
    // Each prefix is copied to a buffer of its own size, so that a read past its end is the sanitizers' to see.
    const Bytes whole = fixtures::EncodeBmp(MaskedLayout(MaskedCase{"", 124, 3, 32, kShuffledAlpha, kShuffledAlpha}, 3, 2));
    // The file is 14 + 124 + 24 = 162 bytes, and 32-bit rows have no padding. The last byte is
    // therefore pixel data, and even the cut that loses one byte must be refused.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(picture::DecodePicture(cut)) << size;
    }
    // Shows that the refusals above came from the cutting and not from the file itself.
    EXPECT_TRUE(picture::DecodePicture(whole));
}

// A file that cannot be opened gives an empty result and no error, which is why the caller asserts
// that the bytes are not empty.
Bytes ReadData(const std::string& name) {
    std::ifstream in(std::string(VARO_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ImageMagickBmpTest : public testing::TestWithParam<const char*> {};

// ImageMagick's own BMPs (tests/unit/data/make_imagemagick_bmps.sh) against the PNGs they were made from.
TEST_P(ImageMagickBmpTest, DecodesAsThePngItWasMadeFrom) {
    const std::string name = GetParam();
    const Bytes bmp = ReadData("imagemagick-" + name + ".bmp");
    const Bytes png = ReadData("imagemagick-" + name + ".png");
    ASSERT_FALSE(bmp.empty());
    ASSERT_FALSE(png.empty());
    // The header size field fills positions 14 to 17, so this guards the read below.
    ASSERT_GE(bmp.size(), 18u);
    // The low byte is enough to tell the header sizes used in these tests apart. Files with a
    // shorter header would still decode but no longer cover the V5 path.
    EXPECT_EQ(bmp[14], 124) << "ImageMagick no longer writes a V5 header";
    const picture::DecodeResult fromBmp = picture::DecodePicture(bmp);
    const picture::DecodeResult fromPng = picture::DecodePicture(png);
    ASSERT_TRUE(fromBmp) << fromBmp.reason;
    ASSERT_TRUE(fromPng) << fromPng.reason;
    // Sizes are compared before the pixels, because equal byte buffers alone would not rule out a
    // different width and height.
    ASSERT_EQ(fromBmp.picture->width, fromPng.picture->width);
    ASSERT_EQ(fromBmp.picture->height, fromPng.picture->height);
    EXPECT_EQ(fromBmp.picture->hasAlpha, name == "alpha");
    EXPECT_EQ(fromBmp.picture->frames[0].rgba, fromPng.picture->frames[0].rgba);
}

// Each value is the middle of a file name: "alpha" reads imagemagick-alpha.bmp and
// imagemagick-alpha.png, and it is the one case expected to report alpha.
INSTANTIATE_TEST_SUITE_P(Files, ImageMagickBmpTest, testing::Values("alpha", "opaque", "palette"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
