/*
 * Holds the picture library to its own promises and returns the first broken one as text, or empty
 * text when they hold. CheckDecodeResult judges a single result against the bytes and the hint it
 * came from. DecodeAndCheck makes two such results, one with a hint, and compares them only after
 * each has passed that check. It then sends the flattened first frame through the BMP writer and
 * back through the decoder, expecting the same pixels.
 */
#include "consistency.h"

#include <algorithm>

#include "blend.h"
#include "bmp.h"

namespace picture {

namespace {

std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::string CheckDecodeResult(std::span<const std::uint8_t> bytes, DecodeHint hint, const DecodeResult& result) {
    // A failure has nothing more to examine once it gives a reason.
    if (!result.picture) return result.reason.empty() ? "no picture and no reason" : "";
    if (!result.reason.empty()) return "a picture together with the reason \"" + result.reason + "\"";
    const Picture& p = *result.picture;
    const Format recognized = RecognizeFormat(bytes);
    if (p.format != recognized) {
        return "format " + std::string(FormatName(p.format)) + " but the bytes say " + std::string(FormatName(recognized));
    }
    if (p.width <= 0 || p.height <= 0) return "size " + SizeText(p.width, p.height) + " is not positive";
    // Multiplied in 64 bits, since two large int sides could overflow; the frame size computed
    // further down relies on this bound.
    if (std::int64_t{p.width} * p.height > kMaxPixels) return "size " + SizeText(p.width, p.height) + " exceeds the budget";
    if (p.format == Format::Jpeg) {
        if (p.naturalWidth < p.width || p.naturalHeight < p.height) {
            return "natural size " + SizeText(p.naturalWidth, p.naturalHeight) + " below size " + SizeText(p.width, p.height);
        }
        // The hint is capped by the natural size: at a natural width of 100, a hint of 300 asks
        // for 100 only.
        const bool narrow = p.width < std::min(hint.minWidth, p.naturalWidth);
        const bool low = p.height < std::min(hint.minHeight, p.naturalHeight);
        // With eitherSide one side that reaches its minimum is enough, so only two short sides
        // fail; without it one short side does.
        if (hint.eitherSide ? narrow && low : narrow || low) {
            return "size " + SizeText(p.width, p.height) + " below the hint " + SizeText(hint.minWidth, hint.minHeight);
        }
    } else if (p.naturalWidth != p.width || p.naturalHeight != p.height) {
        return "natural size " + SizeText(p.naturalWidth, p.naturalHeight) + " differs from size " + SizeText(p.width, p.height);
    }
    if (p.frames.empty()) return "no frames";
    if (p.format != Format::Gif && p.frames.size() != 1) return std::to_string(p.frames.size()) + " frames in a still picture";
    const std::size_t frameBytes = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4;
    for (std::size_t i = 0; i < p.frames.size(); ++i) {
        const Frame& f = p.frames[i];
        if (f.rgba.size() != frameBytes) return "frame " + std::to_string(i) + " holds " + std::to_string(f.rgba.size()) + " bytes";
        // The 20 matches kMinDelayMs in gif.cpp, which replaces anything shorter; the two have to
        // change together.
        if (f.delayMs < 0 || (p.format == Format::Gif && f.delayMs < 20)) {
            return "frame " + std::to_string(i) + " delay " + std::to_string(f.delayMs) + " ms";
        }
        if (!p.hasAlpha) {
            for (std::size_t k = 3; k < f.rgba.size(); k += 4) {
                if (f.rgba[k] != 255) return "a transparent pixel in a picture without alpha";
            }
        }
    }
    return {};
}

std::string DecodeAndCheck(std::span<const std::uint8_t> bytes) {
    const DecodeResult natural = DecodePicture(bytes);
    if (std::string problem = CheckDecodeResult(bytes, {}, natural); !problem.empty()) return "natural decode: " + problem;
    // Bytes that do not decode are a consistent outcome, as the check above has already seen a
    // reason.
    if (!natural) return {};
    const Picture& p = *natural.picture;

    // A third of each side but at least 1: a natural size of 2x300 gives a hint of 1x100.
    const DecodeHint hint{std::max(1, p.naturalWidth / 3), std::max(1, p.naturalHeight / 3)};
    const DecodeResult reduced = DecodePicture(bytes, hint);
    if (std::string problem = CheckDecodeResult(bytes, hint, reduced); !problem.empty()) return "hinted decode: " + problem;
    // The same bytes decoded without a hint a moment ago, so a failure here is an inconsistency.
    if (!reduced) return "hinted decode failed: " + reduced.reason;
    const Picture& r = *reduced.picture;
    if (r.naturalWidth != p.naturalWidth || r.naturalHeight != p.naturalHeight) return "the hint changed the natural size";
    // JPEG is left out because it may answer a hint with a smaller picture; other formats must
    // return the same pixels in each frame.
    if (p.format != Format::Jpeg && r.frames.size() == p.frames.size()) {
        for (std::size_t i = 0; i < p.frames.size(); ++i) {
            if (r.frames[i].rgba != p.frames[i].rgba) return "the hint changed the pixels of a " + std::string(FormatName(p.format));
        }
    } else if (p.format != Format::Jpeg) {
        return "the hint changed the frame count";
    }

    // A copy, because BlendOver works in place; front() exists because a picture without frames
    // was refused above.
    Frame flat = p.frames.front();
    BlendOver(flat, Rgb{255, 255, 255});
    std::vector<std::uint32_t> words(flat.rgba.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint8_t* px = flat.rgba.data() + 4 * i;
        if (px[3] != 255) return "blending left a transparent pixel";
        words[i] = 0xFF000000u | (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
    }
    const PictureBytes bmp = EncodeBmp24(p.width, p.height, words.data(), static_cast<std::size_t>(p.width));
    if (bmp.empty()) return "the BMP writer refused " + SizeText(p.width, p.height);
    const DecodeResult reread = DecodePicture(bmp);
    if (!reread) return "the written BMP does not decode: " + reread.reason;
    // Exact equality can be asked for: 24 bits keep all three colours whole, and alpha is 255 on
    // both sides.
    if (reread.picture->frames.front().rgba != flat.rgba) return "the written BMP reads back different pixels";
    return {};
}

}  // namespace picture
