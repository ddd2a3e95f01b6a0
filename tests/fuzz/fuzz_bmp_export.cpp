// The BMP reader as the export uses it: "BM" files through DecodePicture and the BMP round trip,
// and EncodeBmp24 of a small image made from the input, read back pixel for pixel.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "picture/bmp.h"
#include "picture/consistency.h"
#include "picture/picture.h"

namespace {

// Needs four readable bytes at p. Each byte is widened to 32 bits unsigned before its shift, as a
// plain byte would be promoted to signed int and a high p[3] shifted into the sign bit.
std::uint32_t ReadU32le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Up to 64x64 pixels with a source stride of up to three spare words, filled from the input.
void RoundTrip(const std::uint8_t* data, std::size_t size) {
    // Both sizes stay within 1 to 64: a byte of 63 gives 64, and 64 wraps round to 1.
    const int width = 1 + data[0] % 64;
    const int height = 1 + data[1] % 64;
    // Counted in pixels, not bytes.
    const std::size_t stride = static_cast<std::size_t>(width) + data[2] % 4;
    std::vector<std::uint32_t> pixels(stride * static_cast<std::size_t>(height));
    const std::uint8_t* fill = data + 3;
    const std::size_t fillSize = size - 3;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        std::uint8_t word[4];
        // The bytes after the first three repeat until the image is full. A three-byte input
        // leaves none, and the constant then avoids a remainder by zero.
        for (std::size_t k = 0; k < 4; ++k) word[k] = fillSize == 0 ? 0x5A : fill[(4 * i + k) % fillSize];
        pixels[i] = ReadU32le(word);
    }

    if (!picture::EncodeBmp24(width, height, pixels.data(), static_cast<std::size_t>(width) - 1).empty()) {
        fuzz::Fail("EncodeBmp24 accepted a stride narrower than the image");
    }
    if (!picture::EncodeBmp24(width, -height, pixels.data(), stride).empty()) fuzz::Fail("EncodeBmp24 accepted a negative height");
    const picture::PictureBytes bmp = picture::EncodeBmp24(width, height, pixels.data(), stride);
    // 54 is the 14-byte file header plus the 40-byte info header. Rows are padded to four bytes,
    // so a 3x14 image takes 54 + 12 * 14 = 222 bytes.
    const std::size_t expectedBytes = 54 + picture::Bmp24RowStride(width) * static_cast<std::size_t>(height);
    if (bmp.size() != expectedBytes) {
        fuzz::Fail("EncodeBmp24 wrote " + std::to_string(bmp.size()) + " bytes, expected " + std::to_string(expectedBytes));
    }
    if (ReadU32le(bmp.data() + 2) != expectedBytes) fuzz::Fail("the BMP file size field is wrong");

    const picture::DecodeResult reread = picture::DecodePicture(bmp);
    fuzz::Check(picture::CheckDecodeResult(bmp, {}, reread));
    if (!reread) fuzz::Fail("a written BMP does not decode: " + reread.reason);
    const picture::Picture& p = *reread.picture;
    if (p.format != picture::Format::Bmp || p.width != width || p.height != height || p.hasAlpha) {
        fuzz::Fail("a written BMP reads back as a different picture");
    }
    const std::vector<std::uint8_t>& rgba = p.frames.front().rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The source steps by stride, the decoded frame by width. With width 3 and stride 5,
            // pixel (1,2) is word 11 here and starts at byte 28 there.
            const std::uint32_t want = pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
            const std::uint8_t* got = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
            // The source's top byte is not compared: 24-bit BMP has no alpha, so it must read back
            // opaque.
            if (got[0] != static_cast<std::uint8_t>(want >> 16) || got[1] != static_cast<std::uint8_t>(want >> 8) ||
                got[2] != static_cast<std::uint8_t>(want) || got[3] != 255) {
                fuzz::Fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " changed in the BMP round trip");
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // RoundTrip reads three bytes and subtracts 3 from size, which would wrap below that.
    // Returning -1 keeps the input out of libFuzzer's corpus.
    if (size < 3) return -1;
    if (data[0] == 'B' && data[1] == 'M') fuzz::Check(picture::DecodeAndCheck(std::span(data, size)));
    RoundTrip(data, size);
    return 0;
}
