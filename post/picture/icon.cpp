/*
 * Turns an icon or cursor container into one still RGBA picture. DecodeIcon walks the directory,
 * and Probe describes each image from its own header as a Candidate. The candidates are then
 * sorted best first and tried until one decodes, with PNG data going to DecodePng and bitmap data
 * to DecodeDib. Candidates only view the caller's bytes, so those must stay alive until decoding
 * ends. An entry that is out of bounds or unrecognised is dropped without failing the whole icon.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "decoders.h"

namespace picture::detail {

namespace {

constexpr std::size_t kDirectoryHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
// Serves both as the minimum length and as the value the header's own size field must hold, so
// bitmaps with longer headers are not recognised.
constexpr std::size_t kDibHeaderBytes = 40;
constexpr std::size_t kMaxAttempts = 4;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The sizes and depth mean something only after Probe has returned true.
struct Candidate {
    std::size_t index;  // position in the directory
    std::span<const std::uint8_t> data;
    std::int64_t width;
    std::int64_t height;
    int depth;  // bits per pixel
    bool png;
};

// Multiplied by the bits per channel this gives the depth used for ranking: 8-bit colour type 6
// gives 8 * 4 = 32, an 8-bit palette image 8.
int PngChannels(std::uint8_t colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;  // grey, palette
    }
}

// The directory's own sizes and depths are often 0 or wrong (and hold hotspots in cursors),
// so the real ones come from each image's header.
bool Probe(std::span<const std::uint8_t> data, Candidate& c) {
    // 26 bytes reach just past the colour type: 8 of signature, 8 of chunk length and type, then
    // width at 16, height at 20, bit depth at 24 and colour type at 25.
    if (data.size() >= 26 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
        c.png = true;
        // Clamped so that areas compare without overflow; the PNG decoder rereads the real size.
        c.width = std::min<std::int64_t>(ReadU32be(data.data() + 16), std::int64_t{1} << 31);
        c.height = std::min<std::int64_t>(ReadU32be(data.data() + 20), std::int64_t{1} << 31);
        c.depth = data[24] * PngChannels(data[25]);
        return true;
    }
    if (data.size() >= kDibHeaderBytes && ReadU32le(data.data()) == kDibHeaderBytes) {
        c.png = false;
        c.width = ReadI32le(data.data() + 4);
        // A 32-pixel-high icon stores 64 here.
        c.height = ReadI32le(data.data() + 8) / 2;  // the XOR bitmap and the AND mask, stacked
        c.depth = ReadU16le(data.data() + 14);
        // Negative heights, which mark top-down bitmaps, are refused, so DecodeDib can assume
        // bottom-up rows. Depth is not judged here: an unsupported one still becomes a candidate
        // and gets its specific message from DecodeDib.
        return c.width > 0 && c.height > 0;
    }
    return false;
}

bool MaskBit(const std::uint8_t* row, std::size_t x) {
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Relies on Probe having accepted the candidate: the 40 header bytes are present and both sides
// are positive.
DecodeResult DecodeDib(const Candidate& c, Format format, const std::string& prefix) {
    const std::uint8_t* d = c.data.data();
    const std::uint32_t compression = ReadU32le(d + 16);
    const unsigned bits = static_cast<unsigned>(c.depth);
    const std::uint32_t coloursUsed = ReadU32le(d + 32);
    if (compression != 0) return Failure(prefix + "compression " + std::to_string(compression) + " is not supported");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return Failure(prefix + std::to_string(bits) + " bits per pixel is not supported");
    }
    // Must come before the stride and buffer arithmetic below, which multiplies these sizes.
    if (std::string problem = SizeProblem(c.width, c.height); !problem.empty()) return Failure(prefix + problem);

    std::array<std::uint8_t, 256 * 3> palette{};  // unset entries stay black
    std::size_t colours = 0;
    if (bits <= 8) {
        const std::size_t maxColours = std::size_t{1} << bits;
        // Zero means a full table. The clamp keeps the loop below inside the palette array.
        colours = coloursUsed == 0 ? maxColours : std::min<std::size_t>(coloursUsed, maxColours);
        if (kDibHeaderBytes + 4 * colours > c.data.size()) return Failure(prefix + "colour table truncated");
        for (std::size_t i = 0; i < colours; ++i) {
            const std::uint8_t* entry = d + kDibHeaderBytes + 4 * i;
            palette[3 * i] = entry[2];
            palette[3 * i + 1] = entry[1];
            palette[3 * i + 2] = entry[0];
        }
    }
    const auto w = static_cast<std::size_t>(c.width);
    const auto h = static_cast<std::size_t>(c.height);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const std::size_t colourStride = ((bits * w + 31) / 32) * 4;
    const std::size_t maskStride = ((w + 31) / 32) * 4;
    const std::size_t colourOffset = kDibHeaderBytes + 4 * colours;
    // The subtraction cannot wrap: the header check in Probe and the colour table check above keep
    // colourOffset within the data.
    if (colourStride * h > c.data.size() - colourOffset) return Failure(prefix + "bitmap truncated");
    const std::size_t maskOffset = colourOffset + colourStride * h;
    // Some writers drop the mask of 32-bit images; without it every pixel is opaque.
    const bool hasMask = maskStride * h <= c.data.size() - maskOffset;

    std::vector<std::uint8_t> rgba(w * h * 4);
    bool anyAlpha = false;
    for (std::size_t row = 0; row < h; ++row) {
        const std::uint8_t* in = d + colourOffset + row * colourStride;
        // Stored rows run bottom-up, so row 0 of a 32-row image lands in output row 31.
        std::uint8_t* out = rgba.data() + (h - 1 - row) * w * 4;
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            if (bits >= 24) {
                const std::uint8_t* p = in + x * (bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = bits == 32 ? p[3] : 255;
                // One non-zero alpha byte is enough to keep the stored alpha and ignore the mask.
                anyAlpha = anyAlpha || (bits == 32 && p[3] != 0);
            } else {
                const std::size_t bitIndex = x * bits;
                // Leftmost pixels sit in the high bits. With 4 bits, x = 2 starts at bit 8 and
                // takes byte 1 shifted by 4; x = 3 starts at bit 12 and takes the same byte
                // unshifted.
                const unsigned index = (in[bitIndex / 8] >> (8 - bits - bitIndex % 8)) & ((1u << bits) - 1);
                out[0] = palette[3 * index];
                out[1] = palette[3 * index + 1];
                out[2] = palette[3 * index + 2];
                out[3] = 255;
            }
        }
    }
    // A 32-bit image with all-zero alpha predates alpha icons: its mask decides, as for the others.
    if (!(bits == 32 && anyAlpha)) {
        for (std::size_t row = 0; row < h; ++row) {
            const std::uint8_t* mask = hasMask ? d + maskOffset + row * maskStride : nullptr;
            std::uint8_t* out = rgba.data() + (h - 1 - row) * w * 4;
            // A set mask bit means transparent. The colours stay as they were decoded.
            for (std::size_t x = 0; x < w; ++x) out[4 * x + 3] = mask && MaskBit(mask, x) ? 0 : 255;
        }
    }
    return StillPicture(format, static_cast<int>(w), static_cast<int>(h), true, std::move(rgba));
}

}  // namespace

// Needs at least the 6 header bytes, as the entry count is read before any length check.
DecodeResult DecodeIcon(std::span<const std::uint8_t> bytes, Format format) {
    const std::string name(FormatName(format));
    const std::size_t count = ReadU16le(bytes.data() + 4);
    if (kDirectoryHeaderBytes + count * kDirectoryEntryBytes > bytes.size()) {
        return Failure(name + ": directory of " + std::to_string(count) + " entries truncated");
    }
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = bytes.data() + kDirectoryHeaderBytes + i * kDirectoryEntryBytes;
        const std::size_t size = ReadU32le(entry + 8);
        const std::size_t offset = ReadU32le(entry + 12);
        // Compared by subtraction so that a huge offset plus size cannot wrap around.
        if (offset > bytes.size() || size > bytes.size() - offset) continue;
        Candidate c{i, bytes.subspan(offset, size), 0, 0, 0, false};
        if (Probe(c.data, c)) candidates.push_back(c);
    }
    if (candidates.empty()) {
        return Failure(name + ": none of the " + std::to_string(count) + " entries holds a readable image");
    }
    // Largest first, deeper first on equal size, directory order after that.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Fits in 64 bits: clamped PNG sides give at most 2^31 * 2^31 = 2^62.
        const std::int64_t areaA = a.width * a.height;
        const std::int64_t areaB = b.width * b.height;
        return areaA != areaB ? areaA > areaB : a.depth > b.depth;
    });

    // A failed attempt may have cost a budget-sized PNG decode, and 64 KB of directory can list one broken
    // PNG 4000 times: each image is tried once, and only a few are, as damaged icons need no more.
    std::vector<std::span<const std::uint8_t>> tried;
    std::string firstReason;
    for (const Candidate& c : candidates) {
        if (tried.size() == kMaxAttempts) break;
        // Same position and length, not same content: identical images stored twice count as two
        // attempts.
        const auto same = [&c](std::span<const std::uint8_t> t) { return t.data() == c.data.data() && t.size() == c.data.size(); };
        if (std::any_of(tried.begin(), tried.end(), same)) continue;
        tried.push_back(c.data);
        const std::string prefix = name + ": entry " + std::to_string(c.index) + ": ";
        DecodeResult result;
        if (c.png) {
            result = DecodePng(c.data);
            if (result) {
                // The caller's container format replaces the one set by the PNG decoder.
                result.picture->format = format;
            } else {
                result.reason = prefix + result.reason;
            }
        } else {
            result = DecodeDib(c, format, prefix);
        }
        if (result) return result;
        // The reason reported is that of the best-ranked candidate, not of the last fallback.
        if (firstReason.empty()) firstReason = std::move(result.reason);
    }
    return Failure(firstReason);
}

}  // namespace picture::detail
