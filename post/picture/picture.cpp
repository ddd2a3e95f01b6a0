/*
 * Chooses a decoder from the first bytes of the data and hands it the whole input. The helpers at
 * the end let decoders check a size and build their result, either a reason or a one-frame
 * picture. Running out of memory while decoding becomes an ordinary failure result here, while
 * other exceptions pass through to the caller.
 */
#include "picture.h"

#include <cstring>
#include <new>

#include "decoders.h"

namespace picture {

namespace {

constexpr std::size_t kMinPictureBytes = 8;

}  // namespace

Format RecognizeFormat(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMinPictureBytes) return Format::None;
    const std::uint8_t* b = bytes.data();
    if (b[0] == 0xFF && b[1] == 0xD8) return Format::Jpeg;
    if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return Format::Png;
    if (b[0] == 'B' && b[1] == 'M') return Format::Bmp;
    // Icons and cursors have no magic text, so a non-zero image count is required too: 00 00 01 00
    // 02 00 is an icon file with two images.
    if (detail::ReadU16le(b) == 0 && detail::ReadU16le(b + 4) != 0) {
        const std::uint16_t type = detail::ReadU16le(b + 2);
        if (type == 1) return Format::Icon;
        if (type == 2) return Format::Cursor;
    }
    if (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0) return Format::Gif;
    // The version byte is not tested here, so an unsupported version still reaches DecodePcx and
    // gets its specific reason.
    if (b[0] == 0x0A && b[2] == 1) return Format::Pcx;
    return Format::None;
}

std::string_view FormatName(Format format) {
    switch (format) {
        case Format::Jpeg: return "jpeg";
        case Format::Png: return "png";
        case Format::Bmp: return "bmp";
        case Format::Icon: return "icon";
        case Format::Cursor: return "cursor";
        case Format::Gif: return "gif";
        case Format::Pcx: return "pcx";
        case Format::None: break;
    }
    return "none";
}

// Only the JPEG decoder receives the hint; the other formats are decoded without it.
DecodeResult DecodePicture(std::span<const std::uint8_t> bytes, DecodeHint hint) {
    if (bytes.size() < kMinPictureBytes) {
        return detail::Failure("not a picture: only " + std::to_string(bytes.size()) + " bytes");
    }
    const Format format = RecognizeFormat(bytes);
    try {
        switch (format) {
            case Format::Jpeg: return detail::DecodeJpeg(bytes, hint);
            case Format::Png: return detail::DecodePng(bytes);
            case Format::Bmp: return detail::DecodeBmp(bytes);
            case Format::Icon:
            case Format::Cursor: return detail::DecodeIcon(bytes, format);
            case Format::Gif: return detail::DecodeGif(bytes);
            case Format::Pcx: return detail::DecodePcx(bytes);
            case Format::None: break;
        }
    } catch (const std::bad_alloc&) {
        return detail::Failure(std::string(FormatName(format)) + ": out of memory");
    }
    return detail::Failure("not a picture: the first bytes match no known format");
}

namespace detail {

// An empty string means the size is acceptable. With the default budget 8192x8192 just fits and
// 8193x8192 is refused. Passing also means both sides fit in an int.
std::string SizeProblem(std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) return "size " + size + " is not positive";
    // Sides are bounded first so the product cannot overflow.
    if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels) {
        return "size " + size + " exceeds the budget of " + std::to_string(kMaxPixels) + " pixels";
    }
    return {};
}

DecodeResult Failure(std::string reason) {
    DecodeResult result;
    result.reason = std::move(reason);
    return result;
}

// The pixel buffer is moved at each step, so it is not copied. Natural and decoded size are set
// equal, so this does not suit a reduced-scale decode.
DecodeResult StillPicture(Format format, int width, int height, bool hasAlpha, std::vector<std::uint8_t> rgba) {
    Picture picture;
    picture.format = format;
    picture.width = picture.naturalWidth = width;
    picture.height = picture.naturalHeight = height;
    picture.hasAlpha = hasAlpha;
    picture.frames.push_back(Frame{std::move(rgba), 0});
    DecodeResult result;
    result.picture = std::move(picture);
    return result;
}

}  // namespace detail

}  // namespace picture
