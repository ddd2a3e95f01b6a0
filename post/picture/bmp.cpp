#include "bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>

#include "decoders.h"

namespace picture {

namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;
constexpr std::size_t kHeadersBytes = kFileHeaderBytes + kInfoHeaderBytes;

void PutU16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, so both halves together are little-endian: 54 is stored as 36 00 00 00 in hex.
void PutU32(std::uint8_t* p, std::uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

}  // namespace

std::size_t Bmp24RowStride(int width) {
    if (width <= 0) return 0;
    // Width 3 takes 72 bits: (72 + 31) / 32 = 3 words, so 12 bytes, 3 of them padding.
    return ((24 * static_cast<std::size_t>(width) + 31) / 32) * 4;
}

PictureBytes EncodeBmp24(int width, int height, const std::uint32_t* pixels, std::size_t strideWords) {
    if (pixels == nullptr || !detail::SizeProblem(width, height).empty()) return {};
    // The stride counts words, not bytes, and may be larger than the width when the caller's rows
    // are padded.
    if (strideWords < static_cast<std::size_t>(width)) return {};
    const std::size_t stride = Bmp24RowStride(width);
    const std::size_t imageBytes = stride * static_cast<std::size_t>(height);
    const std::size_t fileBytes = kHeadersBytes + imageBytes;
    // The header states the file's length in 32 bits, so a longer file could not be described.
    if (fileBytes > std::numeric_limits<std::uint32_t>::max()) return {};

    PictureBytes file(fileBytes);  // zero-filled, which also writes the row padding
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    PutU32(h + 2, static_cast<std::uint32_t>(fileBytes));
    PutU32(h + 10, static_cast<std::uint32_t>(kHeadersBytes));
    PutU32(h + 14, static_cast<std::uint32_t>(kInfoHeaderBytes));
    PutU32(h + 18, static_cast<std::uint32_t>(width));
    // A positive height announces bottom-up rows, which is why the loop below starts with the last
    // one.
    PutU32(h + 22, static_cast<std::uint32_t>(height));
    PutU16(h + 26, 1);
    PutU16(h + 28, 24);
    // Fields not written here stay zero from the allocation; the zero at offset 30 means
    // uncompressed, which DecodeBmp insists on.
    PutU32(h + 34, static_cast<std::uint32_t>(imageBytes));

    std::uint8_t* out = file.data() + kHeadersBytes;
    for (int y = height - 1; y >= 0; --y, out += stride) {
        const std::uint32_t* in = pixels + static_cast<std::size_t>(y) * strideWords;
        std::uint8_t* o = out;
        int x = 0;
        // Storing whole words gives the file's byte order only where the low byte comes first;
        // elsewhere the byte loop below does the entire row.
        if constexpr (std::endian::native == std::endian::little) {
            // Four pixels make three whole words, which is twice as fast as byte by byte.
            for (; x + 4 <= width; x += 4, o += 12) {
                const std::uint32_t p0 = in[x], p1 = in[x + 1], p2 = in[x + 2], p3 = in[x + 3];
                // Alpha is dropped and the next pixel moves into its place: p0 = 0xFF112233 and p1
                // = 0xFF445566 give 0x66112233, stored as 33 22 11 66.
                const std::uint32_t w0 = (p0 & 0xFFFFFFu) | (p1 << 24);
                const std::uint32_t w1 = ((p1 >> 8) & 0xFFFFu) | (p2 << 16);
                const std::uint32_t w2 = ((p2 >> 16) & 0xFFu) | (p3 << 8);
                // Three separate stores: copying a local array goes through the stack and is slower than bytes.
                std::memcpy(o, &w0, 4);
                std::memcpy(o + 4, &w1, 4);
                std::memcpy(o + 8, &w2, 4);
            }
        }
        // Here that leaves the last width % 4 pixels; four-pixel steps there would write past the
        // row.
        for (; x < width; ++x, o += 3) {
            const std::uint32_t argb = in[x];
            o[0] = static_cast<std::uint8_t>(argb);
            o[1] = static_cast<std::uint8_t>(argb >> 8);
            o[2] = static_cast<std::uint8_t>(argb >> 16);
        }
    }
    return file;
}

namespace detail {

namespace {

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionBitfields = 3;
constexpr std::uint32_t kCompressionAlphaBitfields = 6;
// BITMAPV2INFOHEADER (52 bytes) carries the colour masks, V3 (56) and later the alpha mask too.
constexpr std::size_t kMasksInHeaderBytes = 52;
constexpr std::size_t kAlphaMaskInHeaderBytes = 56;

bool SupportedInfoHeader(std::uint32_t infoBytes) {
    return infoBytes == kInfoHeaderBytes || infoBytes == 52 || infoBytes == 56 || infoBytes == 108 ||
           infoBytes == 124;
}

// One channel of a bit-field pixel, scaled exactly to 8 bits: a v of n bits becomes round(v * 255 / (2^n - 1)).
class Channel {
public:
    explicit Channel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        shift_ = static_cast<unsigned>(std::countr_zero(mask));
        bits_ = static_cast<unsigned>(std::popcount(mask));
        max_ = (std::uint64_t{1} << bits_) - 1;
        if (bits_ <= kTableBits) {
            table_.resize(static_cast<std::size_t>(max_) + 1);
            for (std::uint64_t v = 0; v <= max_; ++v) table_[v] = Scale(v);
        }
    }

    bool present() const { return mask_ != 0; }

    std::uint8_t operator()(std::uint32_t pixel) const {
        if (mask_ == 0) return 0;
        const std::uint32_t v = (pixel & mask_) >> shift_;
        return table_.empty() ? Scale(v) : table_[v];
    }

private:
    static constexpr unsigned kTableBits = 16;

    std::uint8_t Scale(std::uint64_t v) const { return static_cast<std::uint8_t>((v * 510 + max_) / (2 * max_)); }

    std::uint32_t mask_;
    unsigned shift_ = 0;
    unsigned bits_ = 0;
    std::uint64_t max_ = 1;
    std::vector<std::uint8_t> table_;
};

std::string Hex(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Empty when the masks can be read: each one a single run of bits, no two sharing a bit.
std::string MaskProblem(const std::array<std::uint32_t, 4>& masks) {
    for (std::size_t i = 0; i < masks.size(); ++i) {
        const std::uint64_t run = masks[i] == 0 ? 0 : std::uint64_t{masks[i]} >> std::countr_zero(masks[i]);
        if ((run & (run + 1)) != 0) return "bit mask " + Hex(masks[i]) + " is not one run of bits";
        for (std::size_t j = 0; j < i; ++j) {
            if ((masks[i] & masks[j]) != 0) {
                return "bit masks " + Hex(masks[j]) + " and " + Hex(masks[i]) + " overlap";
            }
        }
    }
    return {};
}

}  // namespace

// Uncompressed and bit-field BMPs with 40-, 52-, 56-, 108- and 124-byte info headers. A negative height is read
// as top-down rows. Colour spaces and profiles (a V5 profile may name a file) are never read: the pixels are
// taken as sRGB.
DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeadersBytes) return Failure("bmp: headers truncated");
    const std::uint8_t* b = bytes.data();
    const std::uint8_t* info = b + kFileHeaderBytes;
    const std::uint32_t dataOffset = ReadU32le(b + 10);
    const std::uint32_t infoBytes = ReadU32le(info);
    const std::int64_t width = ReadI32le(info + 4);
    const std::int64_t signedHeight = ReadI32le(info + 8);
    const unsigned bits = ReadU16le(info + 14);
    const std::uint32_t compression = ReadU32le(info + 16);
    const std::uint32_t coloursUsed = ReadU32le(info + 32);

    if (!SupportedInfoHeader(infoBytes)) {
        return Failure("bmp: info header of " + std::to_string(infoBytes) +
                       " bytes is not supported (only 40, 52, 56, 108 and 124)");
    }
    if (kFileHeaderBytes + infoBytes > bytes.size()) {
        return Failure("bmp: headers truncated (an info header of " + std::to_string(infoBytes) + " bytes in " +
                       std::to_string(bytes.size()) + ")");
    }
    const bool bitfields = compression == kCompressionBitfields || compression == kCompressionAlphaBitfields;
    if (compression != kCompressionNone && !bitfields) {
        return Failure("bmp: compression " + std::to_string(compression) +
                       " is not supported (uncompressed and bit fields only)");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return Failure("bmp: " + std::to_string(bits) + " bits per pixel is not supported");
    }
    if (bitfields && bits != 16 && bits != 32) {
        return Failure("bmp: compression " + std::to_string(compression) + " is not supported with " +
                       std::to_string(bits) + " bits per pixel (only 16 and 32)");
    }
    const bool topDown = signedHeight < 0;
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    if (std::string problem = SizeProblem(width, height); !problem.empty()) return Failure("bmp: " + problem);

    // Red, green, blue, alpha. Without bit fields the fourth byte of a 32-bit pixel is never alpha, whatever
    // the header: Windows leaves it unused, and writers fill it with anything.
    std::array<std::uint32_t, 4> masks{0x7C00, 0x03E0, 0x001F, 0};
    if (bits >= 24) masks = {0xFF0000, 0xFF00, 0xFF, 0};
    std::size_t headersEnd = kFileHeaderBytes + infoBytes;
    if (bitfields) {
        const std::uint8_t* at = info + kInfoHeaderBytes;
        std::size_t count = 3;
        if (infoBytes >= kMasksInHeaderBytes) {
            if (infoBytes >= kAlphaMaskInHeaderBytes) count = 4;
        } else {
            // A 40-byte header is followed by the masks: three, or four for BI_ALPHABITFIELDS.
            if (compression == kCompressionAlphaBitfields) count = 4;
            headersEnd += 4 * count;
            if (headersEnd > bytes.size()) return Failure("bmp: bit masks truncated");
        }
        masks[3] = 0;
        for (std::size_t i = 0; i < count; ++i) masks[i] = ReadU32le(at + 4 * i);
        // V4 and V5 writers give 16-bit pixels a 32-bit pixel's alpha mask; bits a pixel lacks read as absent.
        if (bits == 16) {
            for (std::uint32_t& mask : masks) mask &= 0xFFFF;
        }
        if (std::string problem = MaskProblem(masks); !problem.empty()) return Failure("bmp: " + problem);
    }

    std::array<std::uint8_t, 256 * 3> palette{};  // unset entries stay black
    if (bits <= 8) {
        const std::size_t maxColours = std::size_t{1} << bits;
        std::size_t colours = coloursUsed == 0 ? maxColours : std::min<std::size_t>(coloursUsed, maxColours);
        // The table lives between the headers and the pixels; keep only the entries that are really there.
        const std::size_t tableEnd = std::min<std::size_t>(dataOffset, bytes.size());
        const std::size_t available = tableEnd > headersEnd ? (tableEnd - headersEnd) / 4 : 0;
        colours = std::min(colours, available);
        if (colours == 0) return Failure("bmp: colour table missing");
        for (std::size_t i = 0; i < colours; ++i) {
            const std::uint8_t* entry = b + headersEnd + 4 * i;
            palette[3 * i] = entry[2];
            palette[3 * i + 1] = entry[1];
            palette[3 * i + 2] = entry[0];
        }
    } else if (dataOffset < headersEnd) {
        return Failure("bmp: pixel data offset " + std::to_string(dataOffset) + " lies inside the headers");
    }

    const std::uint64_t stride = ((bits * static_cast<std::uint64_t>(width) + 31) / 32) * 4;
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
    if (dataOffset > bytes.size() || pixelBytes > bytes.size() - dataOffset) {
        return Failure("bmp: pixel data truncated (" + std::to_string(pixelBytes) + " bytes at offset " +
                       std::to_string(dataOffset) + ", file has " + std::to_string(bytes.size()) + ")");
    }

    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(w * h * 4);
    const bool maskedPixels = bits == 16 || bitfields;
    const Channel red(maskedPixels ? masks[0] : 0), green(maskedPixels ? masks[1] : 0),
        blue(maskedPixels ? masks[2] : 0), alpha(maskedPixels ? masks[3] : 0);
    bool anyAlpha = false;   // some pixel's alpha is not zero
    bool translucent = false;  // some pixel's alpha is not 255
    for (std::size_t row = 0; row < h; ++row) {
        const std::uint8_t* in = b + dataOffset + row * stride;
        const std::size_t y = topDown ? row : h - 1 - row;
        std::uint8_t* out = rgba.data() + y * w * 4;
        // One loop per kind of row: the capture's 24-bit rows are read on every export.
        if (maskedPixels) {
            const std::size_t step = bits / 8;
            for (std::size_t x = 0; x < w; ++x, out += 4, in += step) {
                const std::uint32_t pixel = bits == 16 ? ReadU16le(in) : ReadU32le(in);
                out[0] = red(pixel);
                out[1] = green(pixel);
                out[2] = blue(pixel);
                out[3] = alpha.present() ? alpha(pixel) : 255;
                anyAlpha = anyAlpha || out[3] != 0;
                translucent = translucent || out[3] != 255;
            }
            continue;
        }
        if (bits >= 24) {
            const std::size_t step = bits / 8;
            for (std::size_t x = 0; x < w; ++x, out += 4, in += step) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
            continue;
        }
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            const std::size_t bitIndex = x * bits;
            const unsigned shift = 8 - bits - bitIndex % 8;
            const unsigned index = (in[bitIndex / 8] >> shift) & ((1u << bits) - 1);
            out[0] = palette[3 * index];
            out[1] = palette[3 * index + 1];
            out[2] = palette[3 * index + 2];
            out[3] = 255;
        }
    }
    // Writers that give every pixel an alpha of zero mean no alpha at all, as Chromium and Windows read them.
    if (alpha.present() && !anyAlpha) {
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        translucent = false;
    }
    return StillPicture(Format::Bmp, static_cast<int>(width), static_cast<int>(height), translucent,
                        std::move(rgba));
}

}  // namespace detail

}  // namespace picture
