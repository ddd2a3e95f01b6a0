/*
 * Unpacks a run-length encoded PCX image into RGBA pixels. The header gives the size and one of
 * four plane layouts, and both are checked before the pixel buffers are allocated. One loop then
 * fills a reused line buffer, planes laid end to end, and converts it to a row of output. The read
 * position and any unfinished run carry over between rows, so rows must be decoded in order from
 * the top. A failure returns only a reason, even after some rows were decoded.
 */
#include <algorithm>
#include <cstring>

#include "decoders.h"

namespace picture::detail {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kHeaderPaletteOffset = 16;
constexpr std::size_t kTrailingPaletteBytes = 1 + 768;  // 0x0C marker, then 256 RGB triples
constexpr std::uint8_t kTrailingPaletteMarker = 0x0C;
// One run (two bytes) expands to at most 63 bytes.
constexpr std::uint64_t kMaxRunExpansionPerByte = 32;

enum class Layout { Indexed256, Rgb24, Mono, Ega16 };

// The leftmost pixel sits in the highest bit: x = 10 reads row[1] shifted right by 5.
bool Bit(const std::uint8_t* row, std::size_t x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace

DecodeResult DecodePcx(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kHeaderBytes) return Failure("pcx: header truncated");
    const std::uint8_t* b = bytes.data();
    const unsigned version = b[1];
    const unsigned bitsPerPlane = b[3];
    const unsigned planes = b[65];
    const std::size_t bytesPerLine = ReadU16le(b + 66);
    const std::int64_t xMin = ReadU16le(b + 4), yMin = ReadU16le(b + 6);
    const std::int64_t xMax = ReadU16le(b + 8), yMax = ReadU16le(b + 10);

    if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) {
        return Failure("pcx: version " + std::to_string(version) + " is not supported");
    }
    if (b[2] != 1) return Failure("pcx: encoding " + std::to_string(b[2]) + " is not supported (RLE only)");
    Layout layout;
    if (bitsPerPlane == 8 && planes == 1) {
        layout = Layout::Indexed256;
    } else if (bitsPerPlane == 8 && planes == 3) {
        layout = Layout::Rgb24;
    } else if (bitsPerPlane == 1 && planes == 1) {
        layout = Layout::Mono;
    } else if (bitsPerPlane == 1 && planes == 4) {
        layout = Layout::Ega16;
    } else {
        return Failure("pcx: " + std::to_string(planes) + " planes of " + std::to_string(bitsPerPlane) +
                       " bits are not supported");
    }
    // The bounds are inclusive, so 0 to 319 gives 320. Signed arithmetic lets reversed bounds come
    // out zero or negative, which SizeProblem refuses.
    const std::int64_t width = xMax - xMin + 1;
    const std::int64_t height = yMax - yMin + 1;
    if (std::string problem = SizeProblem(width, height); !problem.empty()) return Failure("pcx: " + problem);
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Keeps the pixel reads below inside their own plane: ten 1-bit pixels need (10 + 7) / 8 = 2
    // bytes. Longer lines are accepted, their padding decoded but not shown.
    if (bytesPerLine < (w * bitsPerPlane + 7) / 8) {
        return Failure("pcx: " + std::to_string(bytesPerLine) + " bytes per line cannot hold " + std::to_string(w) +
                       " pixels");
    }

    std::size_t dataEnd = bytes.size();
    const std::uint8_t* palette = b + kHeaderPaletteOffset;
    if (layout == Layout::Indexed256) {
        if (bytes.size() < kHeaderBytes + kTrailingPaletteBytes ||
            b[bytes.size() - kTrailingPaletteBytes] != kTrailingPaletteMarker) {
            return Failure("pcx: 256-colour palette missing");
        }
        // Stops the run decoder before the palette, which it would otherwise read as pixels. In a
        // 1000-byte file the data ends at 231 and the colours start at 232.
        dataEnd = bytes.size() - kTrailingPaletteBytes;
        palette = b + dataEnd + 1;
    }
    const std::size_t lineBytes = planes * bytesPerLine;
    // A lower bound only: 64000 unpacked bytes need at least 2000 packed ones. The loop must still
    // check its reads.
    if (std::uint64_t{lineBytes} * h > (dataEnd - kHeaderBytes) * kMaxRunExpansionPerByte) {
        return Failure("pcx: pixel data truncated");
    }

    std::vector<std::uint8_t> rgba(w * h * 4);
    std::vector<std::uint8_t> line(lineBytes);
    std::size_t pos = kHeaderBytes;
    std::size_t runLeft = 0;  // runs may continue into the next line
    std::uint8_t runValue = 0;
    for (std::size_t y = 0; y < h; ++y) {
        std::size_t i = 0;
        while (i < lineBytes) {
            if (runLeft > 0) {
                // A run of 63 with 20 bytes left in the line writes 20 and keeps 43 for the next
                // row.
                const std::size_t n = std::min(runLeft, lineBytes - i);
                std::memset(line.data() + i, runValue, n);
                i += n;
                runLeft -= n;
                continue;
            }
            if (pos >= dataEnd) return Failure("pcx: pixel data truncated at row " + std::to_string(y));
            const std::uint8_t c = b[pos++];
            if ((c & 0xC0) != 0xC0) {
                line[i++] = c;
                continue;
            }
            if (pos >= dataEnd) return Failure("pcx: pixel data truncated at row " + std::to_string(y));
            // The pair 0xC5 0x07 gives five 7s. A count of zero still consumes its value byte but
            // writes nothing.
            runLeft = c & 0x3F;
            runValue = b[pos++];
        }

        std::uint8_t* out = rgba.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            switch (layout) {
                case Layout::Indexed256: {
                    const std::uint8_t* entry = palette + 3 * line[x];
                    std::memcpy(out, entry, 3);
                    break;
                }
                case Layout::Rgb24:
                    out[0] = line[x];
                    out[1] = line[bytesPerLine + x];
                    out[2] = line[2 * bytesPerLine + x];
                    break;
                case Layout::Mono:
                    std::memset(out, Bit(line.data(), x) ? 255 : 0, 3);
                    break;
                case Layout::Ega16: {
                    unsigned index = 0;
                    // Plane p supplies bit p, so bits set in planes 0 and 2 select colour 5, at
                    // palette bytes 15 to 17.
                    for (unsigned p = 0; p < 4; ++p) index |= static_cast<unsigned>(Bit(line.data() + p * bytesPerLine, x)) << p;
                    std::memcpy(out, palette + 3 * index, 3);
                    break;
                }
            }
            out[3] = 255;
        }
    }
    return StillPicture(Format::Pcx, static_cast<int>(w), static_cast<int>(h), false, std::move(rgba));
}

}  // namespace picture::detail
