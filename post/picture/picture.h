#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace picture {

// The complete contents of an image file; empty means no picture.
using PictureBytes = std::vector<std::uint8_t>;

enum class Format { None, Jpeg, Png, Bmp, Icon, Cursor, Gif, Pcx };

struct Frame {
    // width * height * 4 bytes: R, G, B, A per pixel, rows top-down, straight alpha.
    std::vector<std::uint8_t> rgba;
    int delayMs = 0;
};

struct Picture {
    Format format = Format::None;
    int width = 0;
    int height = 0;
    // Size before any reduced-scale decode; equals width/height otherwise.
    int naturalWidth = 0;
    int naturalHeight = 0;
    // True when pixels carry meaningful alpha and must be blended over a background.
    bool hasAlpha = false;
    // One frame for still pictures; several for an animated GIF, fully composited.
    std::vector<Frame> frames;
};

// Lets a decoder produce fewer pixels when the picture is only shown smaller.
// Zero means natural size. The result is never smaller than minWidth x minHeight
// unless the natural size already is.
struct DecodeHint {
    int minWidth = 0;
    int minHeight = 0;
    // One side reaching its minimum is enough: a picture kept in proportion inside a box fills only one side.
    bool eitherSide = false;
};

struct DecodeResult {
    std::optional<Picture> picture;
    std::string reason;  // why there is no picture; empty on success
    explicit operator bool() const { return picture.has_value(); }
};

// Decoded pictures larger than this are refused before their memory is taken.
#ifdef VARO_PICTURE_MAX_PIXELS
// The fuzz build's smaller budget: there, a picture at the budget decodes in milliseconds, so a slow input
// is one doing work the budget does not bound.
inline constexpr std::int64_t kMaxPixels = VARO_PICTURE_MAX_PIXELS;
#else
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;  // 64 Mpx, 256 MiB as RGBA
#endif

Format RecognizeFormat(std::span<const std::uint8_t> bytes);
// Lower-case name for messages and logs: "jpeg", "png", ..., "none".
std::string_view FormatName(Format format);
DecodeResult DecodePicture(std::span<const std::uint8_t> bytes, DecodeHint hint = {});

}  // namespace picture
