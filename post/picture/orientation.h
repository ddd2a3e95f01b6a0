#pragma once

// Exif orientation: reading the tag from a JPEG's APP1 block and placing decoded rows upright.

#include <cstddef>
#include <cstdint>
#include <span>

namespace picture {

// The Exif Orientation values: how the stored rows must be turned to stand upright.
enum class Orientation : std::uint8_t {
    Normal = 1,
    MirrorHorizontal = 2,
    Rotate180 = 3,
    MirrorVertical = 4,
    Transpose = 5,    // mirrored across the top-left to bottom-right diagonal
    Rotate90 = 6,     // clockwise
    Transverse = 7,   // mirrored across the top-right to bottom-left diagonal
    Rotate270 = 8,    // clockwise, i.e. 90 counter-clockwise
};

// True when the payload (the APP1 segment after its length) starts with the Exif signature.
bool IsExifBlock(std::span<const std::uint8_t> app1);

// The Orientation tag of IFD0 in an Exif APP1 payload. Normal for anything absent, out of range or broken:
// a bad Exif block never costs the picture.
Orientation ExifOrientation(std::span<const std::uint8_t> app1);

// Orientations 5 to 8 turn rows into columns.
inline bool SwapsSides(Orientation o) {
    return static_cast<int>(o) >= static_cast<int>(Orientation::Transpose);
}

// Where the stored rows of a width x height RGBA picture go in the upright picture (which is height x width
// when the sides swap), as pixel index steps into the upright buffer.
class OrientedPlacement {
public:
    OrientedPlacement(Orientation orientation, int width, int height);

    int uprightWidth() const { return uprightWidth_; }
    int uprightHeight() const { return uprightHeight_; }
    // Rows of 4-byte pixels; placing them is one pass over them, written in runs when the sides swap.
    void placeRows(const std::uint8_t* const* rows, int firstRow, int rowCount, std::uint8_t* upright) const;
    // The whole picture at once: width * height * 4 bytes in, rows top-down.
    void placeAll(const std::uint8_t* stored, std::uint8_t* upright) const;

private:
    int width_;
    int height_;
    int uprightWidth_;
    int uprightHeight_;
    std::ptrdiff_t origin_;       // upright index of stored pixel (0, 0)
    std::ptrdiff_t columnStep_;   // upright index step for one stored pixel to the right
    std::ptrdiff_t rowStep_;      // upright index step for one stored row down
};

}  // namespace picture
