#pragma once

// Builders for small in-memory picture files, written with the real encoders where one exists
// (libjpeg, libpng, giflib) and by hand otherwise (BMP, DIB icons, PCX).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A deterministic colourful image: neighbouring pixels differ, so misplaced rows show.
Rgb Pattern(int x, int y);
// The R, G, B, A bytes at (x, y) of a width-wide RGBA buffer.
std::array<std::uint8_t, 4> PixelAt(std::span<const std::uint8_t> rgba, int width, int x, int y);

void PutU16le(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutU32le(Bytes& bytes, std::size_t offset, std::uint32_t value);
void PutU32be(Bytes& bytes, std::size_t offset, std::uint32_t value);
Bytes Truncated(const Bytes& bytes, std::size_t size);

// --- JPEG (libjpeg) ---
struct JpegOptions {
    bool progressive = false;
    int quality = 90;
    bool fullChroma = false;  // 4:4:4 instead of libjpeg's default 4:2:0
    bool ycck = false;        // four components stored as YCCK instead of CMYK
    bool everyScan = false;   // greyscale only: the longest legal progression, 64 bands x 11 bit planes = 704 scans
};
// samples: width * height * components bytes; 1 = grey, 3 = RGB, 4 = CMYK (Adobe, inverted).
Bytes EncodeJpeg(int width, int height, int components, std::span<const std::uint8_t> samples, JpegOptions options = {});
// An RGB JPEG of Pattern().
Bytes PatternJpeg(int width, int height, JpegOptions options = {});

// --- Exif ---
// An APP1 payload: "Exif\0\0", a TIFF header and an IFD0 whose only entry is Orientation (a SHORT).
// Byte offsets into it, for tests that break one field.
namespace exif {
inline constexpr std::size_t kByteOrderAt = 6, kMagicAt = 8, kIfdOffsetAt = 10, kEntryCountAt = 14, kTagAt = 16,
                             kTypeAt = 18, kValueCountAt = 20, kValueAt = 24, kNextIfdAt = 28, kSize = 32;
}  // namespace exif
Bytes ExifOrientationBlock(int orientation, bool bigEndian = false);
// The JPEG with an APP1 segment holding `payload` inserted right after SOI.
Bytes WithApp1(const Bytes& jpeg, const Bytes& payload);

// --- PNG (libpng) ---
struct PngImage {
    int width = 0;
    int height = 0;
    int colorType = 0;  // PNG_COLOR_TYPE_* values: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    Bytes rows;                       // height rows in the file's own layout (16-bit samples big-endian)
    std::vector<Rgb> palette;         // colour type 3
    Bytes paletteAlpha;               // tRNS for colour type 3
    std::vector<std::uint16_t> trnsColour;  // tRNS for grey (1 value) or RGB (3 values)
    bool textChunk = false;           // adds a tEXt chunk
};
std::size_t PngRowBytes(const PngImage& image);
Bytes EncodePng(const PngImage& image);
// An 8-bit RGBA PNG of Pattern() with alpha varying across the image.
Bytes PatternPng(int width, int height);
// A PNG whose header says width x height, with the given raw IDAT payload; CRCs are valid.
Bytes HandMadePng(std::uint32_t width, std::uint32_t height, int colorType, int bitDepth, const Bytes& idat);
Bytes PngChunk(const char type[4], const Bytes& data);
// The PNG with an extra chunk placed right after IHDR.
Bytes WithChunkAfterIhdr(const Bytes& png, const Bytes& chunk);
// zlib data that inflates to `size` zero bytes.
Bytes DeflatedZeros(std::size_t size);
// Offset of the first chunk of this type (its length field), or npos.
std::size_t FindPngChunk(const Bytes& png, const char type[4]);

// --- BMP / DIB (by hand) ---
// pixel(x, y) with y counted from the top: a palette index for 1/4/8 bits, 0xAARRGGBB otherwise.
using PixelFn = std::function<std::uint32_t(int x, int y)>;
struct DibImage {
    int width = 0;
    int height = 0;  // BMP only: negative writes top-down rows
    int bits = 24;
    std::vector<Rgb> palette;  // written as the colour table (biClrUsed = its size unless 0 requested)
    bool coloursUsedZero = false;  // write biClrUsed = 0 (table must then be complete)
    PixelFn pixel;
    // Icons only: AND mask, true = transparent; absent means all opaque.
    std::function<bool(int x, int y)> transparent;
    bool omitMask = false;
};
// The BITMAPINFOHEADER, colour table and bitmap; icons double the height and append the AND mask.
Bytes EncodeDib(const DibImage& layout, bool iconLayout);
// A complete BMP file: 14-byte file header and EncodeDib().
Bytes EncodeBmp(const DibImage& layout);

// A BMP with any of the info headers (40, 52, 56, 108 or 124 bytes) and bit-field masks, laid out as the
// writers that use them do.
struct BmpLayout {
    int width = 0;
    int height = 0;  // negative writes top-down rows
    int bits = 32;
    std::uint32_t infoBytes = 124;
    std::uint32_t compression = 3;  // 0 BI_RGB, 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
    // Red, green, blue, alpha: inside headers of 52 bytes and more (alpha from 56), otherwise after the 40-byte
    // header for compressions 3 (three masks) and 6 (four). Written into V4 and V5 headers whatever the compression.
    std::array<std::uint32_t, 4> masks{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::vector<Rgb> palette;  // the colour table, biClrUsed its size
    PixelFn pixel;             // the stored value: a palette index or a 16-, 24- or 32-bit pixel
    // V4 and V5: bV5CSType; V5 also the profile after the pixels ('MBED' embedded, 'LINK' a path).
    std::uint32_t colourSpace = 0x73524742;  // 'sRGB'
    Bytes profile;
};
Bytes EncodeBmp(const BmpLayout& layout);
// The channel values (red, green, blue, alpha, each in its mask's own width) placed into one pixel.
std::uint32_t PackMasked(const std::array<std::uint32_t, 4>& masks, const std::array<std::uint32_t, 4>& values);
// A channel value of its mask's width scaled to 8 bits: round(v * 255 / (2^bits - 1)); 0 for an empty mask.
std::uint8_t ScaledTo8Bits(std::uint32_t mask, std::uint32_t value);

// --- ICO / CUR (by hand) ---
struct IconEntry {
    Bytes data;  // PNG file or DIB
    int directoryWidth = 0;
    int directoryHeight = 0;
    int directoryBits = 0;
};
Bytes EncodeIcon(int type, const std::vector<IconEntry>& entries);

// --- GIF (giflib) ---
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    Bytes indices;              // width * height, rows top-down
    std::vector<Rgb> colours;   // local colour map; empty uses the global one
    bool control = true;        // write a graphics control extension
    int disposal = 0;
    int delayCs = 0;
    int transparent = -1;
    bool interlaced = false;
};
Bytes EncodeGif(int screenWidth, int screenHeight, const std::vector<Rgb>& globalColours,
                const std::vector<GifFrame>& frames);

// --- PCX (by hand) ---
struct PcxImage {
    int width = 0, height = 0;
    int bitsPerPlane = 8, planes = 1;
    int version = 5;
    int bytesPerLine = 0;  // 0: the smallest even count
    std::vector<Rgb> palette;  // 256 entries after the data (8 bits, 1 plane) or 16 in the header (EGA)
    PixelFn pixel;             // index, 0xRRGGBB (24-bit) or 0/1 (mono)
    bool runsAcrossLines = false;  // let runs continue from one line into the next
};
Bytes EncodePcx(const PcxImage& layout);

// --- allocation probe (global operator new is replaced in this test binary) ---
void ResetLargestAllocation();
std::size_t LargestAllocation();

}  // namespace fixtures
