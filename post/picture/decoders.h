#pragma once

// Internal to the picture library: one entry point per format, shared checks.

#include <span>
#include <string>

#include "picture.h"

namespace picture::detail {

DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, DecodeHint hint);
DecodeResult DecodePng(std::span<const std::uint8_t> bytes);
DecodeResult DecodeBmp(std::span<const std::uint8_t> bytes);
DecodeResult DecodeIcon(std::span<const std::uint8_t> bytes, Format format);
DecodeResult DecodeGif(std::span<const std::uint8_t> bytes);
DecodeResult DecodePcx(std::span<const std::uint8_t> bytes);

// Empty when width x height is positive and within kMaxPixels, otherwise why not.
std::string SizeProblem(std::int64_t width, std::int64_t height);

DecodeResult Failure(std::string reason);

// A one-frame picture whose natural size equals its size.
DecodeResult StillPicture(Format format, int width, int height, bool hasAlpha, std::vector<std::uint8_t> rgba);

inline std::uint16_t ReadU16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ReadU32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint32_t ReadU32be(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline std::int32_t ReadI32le(const std::uint8_t* p) {
    return static_cast<std::int32_t>(ReadU32le(p));
}

}  // namespace picture::detail
