#include "orientation.h"

#include <algorithm>
#include <cstring>

namespace picture {

namespace {

constexpr std::uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::size_t kIfdEntrySize = 12;
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;

// Reads the TIFF structure in its own byte order; callers check every offset against size() first.
struct TiffReader {
    std::span<const std::uint8_t> data;
    bool bigEndian;

    std::uint16_t u16(std::size_t at) const {
        const std::uint8_t* p = data.data() + at;
        return static_cast<std::uint16_t>(bigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8));
    }
    std::uint32_t u32(std::size_t at) const {
        const std::uint32_t high = u16(at), low = u16(at + 2);
        return bigEndian ? (high << 16) | low : (low << 16) | high;
    }
};

}  // namespace

bool IsExifBlock(std::span<const std::uint8_t> app1) {
    return app1.size() >= sizeof kExifSignature && std::memcmp(app1.data(), kExifSignature, sizeof kExifSignature) == 0;
}

Orientation ExifOrientation(std::span<const std::uint8_t> app1) {
    if (!IsExifBlock(app1)) return Orientation::Normal;
    const std::span<const std::uint8_t> tiff = app1.subspan(sizeof kExifSignature);
    if (tiff.size() < kTiffHeaderSize) return Orientation::Normal;
    TiffReader reader{tiff, false};
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        reader.bigEndian = true;
    } else if (tiff[0] != 'I' || tiff[1] != 'I') {
        return Orientation::Normal;
    }
    if (reader.u16(2) != kTiffMagic) return Orientation::Normal;
    // Only IFD0 is read: it holds the tag, so no chain of IFDs (nor a loop in one) is ever followed.
    const std::uint32_t ifd = reader.u32(4);
    if (ifd > tiff.size() || tiff.size() - ifd < 2) return Orientation::Normal;
    // The entry count is the file's word; only entries that lie inside the block are looked at.
    const std::size_t entries = std::min<std::size_t>(reader.u16(ifd), (tiff.size() - ifd - 2) / kIfdEntrySize);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + i * kIfdEntrySize;
        if (reader.u16(entry) != kOrientationTag) continue;
        // A SHORT, one of it, stored in the first two bytes of the value field; anything else is not trusted.
        if (reader.u16(entry + 2) != kTypeShort || reader.u32(entry + 4) != 1) return Orientation::Normal;
        const std::uint16_t value = reader.u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::Normal;
    }
    return Orientation::Normal;
}

OrientedPlacement::OrientedPlacement(Orientation orientation, int width, int height)
    : width_(width),
      height_(height),
      uprightWidth_(SwapsSides(orientation) ? height : width),
      uprightHeight_(SwapsSides(orientation) ? width : height)
{
    const std::ptrdiff_t w = width, h = height;
    switch (orientation) {
        case Orientation::Normal: origin_ = 0, columnStep_ = 1, rowStep_ = w; break;
        case Orientation::MirrorHorizontal: origin_ = w - 1, columnStep_ = -1, rowStep_ = w; break;
        case Orientation::Rotate180: origin_ = (h - 1) * w + w - 1, columnStep_ = -1, rowStep_ = -w; break;
        case Orientation::MirrorVertical: origin_ = (h - 1) * w, columnStep_ = 1, rowStep_ = -w; break;
        case Orientation::Transpose: origin_ = 0, columnStep_ = h, rowStep_ = 1; break;
        case Orientation::Rotate90: origin_ = h - 1, columnStep_ = h, rowStep_ = -1; break;
        case Orientation::Transverse: origin_ = (w - 1) * h + h - 1, columnStep_ = -h, rowStep_ = -1; break;
        case Orientation::Rotate270: origin_ = (w - 1) * h, columnStep_ = -h, rowStep_ = 1; break;
    }
}

void OrientedPlacement::placeRows(const std::uint8_t* const* rows, int firstRow, int rowCount, std::uint8_t* upright) const {
    const std::ptrdiff_t start = origin_ + firstRow * rowStep_;
    if (rowStep_ == 1 || rowStep_ == -1) {
        // Each stored column becomes part of an upright row: the band's rows land side by side, so every
        // stored pixel column writes one short run instead of rowCount scattered pixels.
        for (int x = 0; x < width_; ++x) {
            std::uint8_t* run = upright + 4 * (start + x * columnStep_);
            const std::size_t at = 4 * static_cast<std::size_t>(x);
            for (int r = 0; r < rowCount; ++r) std::memcpy(run + 4 * r * rowStep_, rows[r] + at, 4);
        }
        return;
    }
    for (int r = 0; r < rowCount; ++r) {
        std::uint8_t* out = upright + 4 * (start + r * rowStep_);
        if (columnStep_ == 1) {
            std::memcpy(out, rows[r], 4 * static_cast<std::size_t>(width_));
            continue;
        }
        const std::uint8_t* in = rows[r];
        for (int x = 0; x < width_; ++x) std::memcpy(out - 4 * x, in + 4 * x, 4);
    }
}

void OrientedPlacement::placeAll(const std::uint8_t* stored, std::uint8_t* upright) const {
    constexpr int kBand = 16;
    const std::size_t stride = 4 * static_cast<std::size_t>(width_);
    const std::uint8_t* rows[kBand];
    for (int y = 0; y < height_; y += kBand) {
        const int count = std::min(kBand, height_ - y);
        for (int r = 0; r < count; ++r) rows[r] = stored + stride * static_cast<std::size_t>(y + r);
        placeRows(rows, y, count, upright);
    }
}

}  // namespace picture
