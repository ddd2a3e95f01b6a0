/*
 * Writes pixel words as a 24-bit BMP in memory, and reads uncompressed BMPs of 1, 4, 8, 24 or 32
 * bits into one opaque RGBA frame. Both directions share the header sizes and a row length rounded
 * up to four bytes, and the file's pixels are stored blue first. The encoder refuses with empty
 * bytes, the decoder with a reason. The decoder checks headers, size, colour table and pixel data
 * length in that order before it allocates the frame, and its row loops rely on those checks
 * instead of testing bounds themselves.
 */
#include "bmp.h"

#include <algorithm>
#include <array>
#include <bit>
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

// Uncompressed BITMAPINFOHEADER files only. A negative height is read as top-down rows.
DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes) {
    // The fixed-offset reads below reach 50 bytes into the file, so this has to come first.
    if (bytes.size() < kHeadersBytes) return Failure("bmp: headers truncated");
    const std::uint8_t* b = bytes.data();
    const std::uint32_t dataOffset = ReadU32le(b + 10);
    const std::uint32_t infoBytes = ReadU32le(b + 14);
    const std::int64_t width = ReadI32le(b + 18);
    const std::int64_t signedHeight = ReadI32le(b + 22);
    const unsigned bits = ReadU16le(b + 28);
    const std::uint32_t compression = ReadU32le(b + 30);
    const std::uint32_t coloursUsed = ReadU32le(b + 46);

    if (infoBytes != kInfoHeaderBytes) {
        return Failure("bmp: info header of " + std::to_string(infoBytes) + " bytes is not supported (only 40)");
    }
    if (compression != 0) {
        return Failure("bmp: compression " + std::to_string(compression) + " is not supported (uncompressed only)");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return Failure("bmp: " + std::to_string(bits) + " bits per pixel is not supported");
    }
    const bool topDown = signedHeight < 0;
    // In 64 bits even the lowest 32-bit height, -2147483648, can be negated without overflow.
    const std::int64_t height = topDown ? -signedHeight : signedHeight;
    if (std::string problem = SizeProblem(width, height); !problem.empty()) return Failure("bmp: " + problem);

    std::array<std::uint8_t, 256 * 3> palette{};  // unset entries stay black
    if (bits <= 8) {
        const std::size_t maxColours = std::size_t{1} << bits;
        // A count of zero means a full table, 16 entries at 4 bits; a count beyond what the depth
        // can index is cut to that.
        std::size_t colours = coloursUsed == 0 ? maxColours : std::min<std::size_t>(coloursUsed, maxColours);
        // The table lives between the headers and the pixels; keep only the entries that are really there.
        const std::size_t tableEnd = std::min<std::size_t>(dataOffset, bytes.size());
        // Pixel data at offset 62 leaves room for (62 - 54) / 4 = 2 entries; an offset inside the
        // headers leaves none and fails below.
        const std::size_t available = tableEnd > kHeadersBytes ? (tableEnd - kHeadersBytes) / 4 : 0;
        colours = std::min(colours, available);
        if (colours == 0) return Failure("bmp: colour table missing");
        for (std::size_t i = 0; i < colours; ++i) {
            const std::uint8_t* entry = b + kHeadersBytes + 4 * i;
            palette[3 * i] = entry[2];
            palette[3 * i + 1] = entry[1];
            palette[3 * i + 2] = entry[0];
        }
    } else if (dataOffset < kHeadersBytes) {
        return Failure("bmp: pixel data offset " + std::to_string(dataOffset) + " lies inside the headers");
    }

    const std::uint64_t stride = ((bits * static_cast<std::uint64_t>(width) + 31) / 32) * 4;
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(height);
    // The offset is compared first because the unsigned subtraction after it would wrap for an
    // offset past the end.
    if (dataOffset > bytes.size() || pixelBytes > bytes.size() - dataOffset) {
        return Failure("bmp: pixel data truncated (" + std::to_string(pixelBytes) + " bytes at offset " +
                       std::to_string(dataOffset) + ", file has " + std::to_string(bytes.size()) + ")");
    }

    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgba(w * h * 4);
    for (std::size_t row = 0; row < h; ++row) {
        const std::uint8_t* in = b + dataOffset + row * stride;
        // Output rows always run top-down: in a bottom-up file of 10 rows, file row 0 lands in row
        // 9.
        const std::size_t y = topDown ? row : h - 1 - row;
        std::uint8_t* out = rgba.data() + y * w * 4;
        // One loop per kind of row: the capture's 24-bit rows are read on every export.
        if (bits >= 24) {
            // At 32 bits the step passes over the fourth byte, which is not taken as alpha.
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
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 gives bitIndex 12, so
            // byte 1 with shift 8 - 4 - 4 = 0, its low half.
            const unsigned shift = 8 - bits - bitIndex % 8;
            const unsigned index = (in[bitIndex / 8] >> shift) & ((1u << bits) - 1);
            out[0] = palette[3 * index];
            out[1] = palette[3 * index + 1];
            out[2] = palette[3 * index + 2];
            out[3] = 255;
        }
    }
    return StillPicture(Format::Bmp, static_cast<int>(width), static_cast<int>(height), false, std::move(rgba));
}

}  // namespace detail

}  // namespace picture
