#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "decoders.h"

namespace picture::detail {

namespace {

// Sides beyond this are refused by libpng itself, before it sizes its row buffers.
constexpr png_uint_32 kMaxPngSide = 1u << 20;
// Ancillary chunks (text, profiles) never need more than this, compressed or not.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxAncillaryChunks = 256;
// Deflate cannot expand data by more than about 1032:1.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

struct PngReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// libpng reports fatal errors by longjmp back into the phase function that set the jump.
// Everything alive across that jump is plain C data in this struct.
struct PngSession {
    png_structp png;
    png_infop info;
    PngReader reader;
    char message[160];
};

void PngError(png_structp png, png_const_charp message) {
    auto* session = static_cast<PngSession*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->pos) png_error(png, "data ends early");
    std::memcpy(out, reader->data + reader->pos, length);
    reader->pos += length;
}

bool PngCreate(PngSession* s) {
    s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, PngError, PngWarning);
    if (s->png == nullptr) return false;
    s->info = png_create_info_struct(s->png);
    return s->info != nullptr;
}

// Phase 1: signature and chunks up to the image data, with limits installed first.
bool PngReadHeader(PngSession* s) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_read_fn(s->png, &s->reader, PngRead);
    png_set_user_limits(s->png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(s->png, kMaxChunkBytes);
    png_set_chunk_cache_max(s->png, kMaxAncillaryChunks);
    png_set_crc_action(s->png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    // Only IHDR, PLTE, tRNS and IDAT shape the pixels. Every other chunk is skipped unread: libpng
    // allocates and zero-fills the declared length of those it parses (pCAL, sCAL, text: up to 2 GiB).
    png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(s->png, s->info);
    return true;
}

// Phase 2: conversion to 8-bit RGBA, then every row (all interlace passes).
bool PngReadPixels(PngSession* s, png_bytepp rows, png_uint_32 width) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    const png_byte colorType = png_get_color_type(s->png, s->info);
    png_set_expand(s->png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
    png_set_scale_16(s->png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(s->png);
    png_set_add_alpha(s->png, 0xFF, PNG_FILLER_AFTER);  // no-op once alpha exists
    png_set_interlace_handling(s->png);
    png_read_update_info(s->png, s->info);
    if (png_get_rowbytes(s->png, s->info) != static_cast<std::size_t>(width) * 4) {
        png_error(s->png, "unexpected row layout after conversion");
    }
    png_read_image(s->png, rows);
    return true;
}

struct SessionGuard {
    PngSession* session;
    ~SessionGuard() {
        if (session->png) png_destroy_read_struct(&session->png, session->info ? &session->info : nullptr, nullptr);
    }
};

// Sum of the IDAT lengths present in the bytes; stops at the first chunk that does not fit.
std::uint64_t ImageDataBytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t total = 0;
    std::size_t pos = 8;
    while (bytes.size() - pos >= 12) {
        const std::uint64_t length = ReadU32be(bytes.data() + pos);
        if (std::memcmp(bytes.data() + pos + 4, "IDAT", 4) == 0) total += length;
        if (length > bytes.size() - pos - 12) break;
        pos += 12 + static_cast<std::size_t>(length);
    }
    return total;
}

}  // namespace

DecodeResult DecodePng(std::span<const std::uint8_t> bytes) {
    PngSession session{};
    session.reader = PngReader{bytes.data(), bytes.size(), 0};
    const bool created = PngCreate(&session);
    SessionGuard guard{&session};
    if (!created) return Failure("png: out of memory");
    if (!PngReadHeader(&session)) return Failure(std::string("png: ") + session.message);

    const png_uint_32 width = png_get_image_width(session.png, session.info);
    const png_uint_32 height = png_get_image_height(session.png, session.info);
    if (std::string problem = SizeProblem(width, height); !problem.empty()) return Failure("png: " + problem);
    // Too little compressed data for the declared size can only end in an error; say so before allocating.
    const std::uint64_t fileRowBytes = png_get_rowbytes(session.png, session.info);
    const std::uint64_t rawBytes = std::uint64_t{height} * (1 + fileRowBytes);
    if (rawBytes / kMaxDeflateRatio > ImageDataBytes(bytes) + 64) {
        return Failure("png: image data too short for " + std::to_string(width) + "x" + std::to_string(height));
    }

    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = rgba.data() + std::size_t{y} * width * 4;
    if (!PngReadPixels(&session, rows.data(), width)) return Failure(std::string("png: ") + session.message);
    return StillPicture(Format::Png, static_cast<int>(width), static_cast<int>(height), true, std::move(rgba));
}

}  // namespace picture::detail
