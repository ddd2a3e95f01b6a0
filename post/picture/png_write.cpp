#include "png_write.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <png.h>

namespace picture {
namespace {

// libpng reports fatal errors by longjmp; everything alive across the jump is plain C data in this struct.
struct PngWriteSession {
    png_structp png;
    png_infop info;
    PictureBytes* out;
    char message[160];
};

void WriteError(png_structp png, png_const_charp message)
{
    auto* session = static_cast<PngWriteSession*>(png_get_error_ptr(png));
    std::snprintf(session->message, sizeof session->message, "%s", message);
    png_longjmp(png, 1);
}

void WriteWarning(png_structp, png_const_charp) {}

void WriteBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* session = static_cast<PngWriteSession*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        session->out->insert(session->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Out of the handler first: the jump must not leave an exception half-handled.
    if (!grown)
        png_error(png, "out of memory");
}

void FlushNothing(png_structp) {}

bool WriteRows(PngWriteSession* s, int width, int height, const std::uint32_t* pixels, std::size_t strideWords,
               PngCompression compression)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_set_write_fn(s->png, s, WriteBytes, FlushNothing);
    png_set_IHDR(s->png, s->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(s->png, compression.level);
    png_set_filter(s->png, PNG_FILTER_TYPE_BASE, compression.filters);
    png_write_info(s->png, s->info);
    // The words are read as they lie: libpng drops the alpha byte and reorders the colours on its way out.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_filler(s->png, 0, PNG_FILLER_AFTER);
        png_set_bgr(s->png);
    } else {
        png_set_filler(s->png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = pixels + strideWords * static_cast<std::size_t>(y);
        png_write_row(s->png, reinterpret_cast<png_const_bytep>(row));
    }
    png_write_end(s->png, nullptr);
    return true;
}

}  // namespace

PngCompression PictureFileCompression()
{
    return {};
}

PngResult EncodePngRgb(int width, int height, const std::uint32_t* pixels, std::size_t strideWords,
                       PngCompression compression)
{
    PngResult result;
    if (width <= 0 || height <= 0 || !pixels || strideWords < static_cast<std::size_t>(width)) {
        result.reason = "no pixels to encode";
        return result;
    }
    PngWriteSession session{};
    session.out = &result.bytes;
    session.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &session, WriteError, WriteWarning);
    if (session.png)
        session.info = png_create_info_struct(session.png);
    const bool written = session.info && WriteRows(&session, width, height, pixels, strideWords, compression);
    if (!written) {
        result.bytes.clear();
        result.reason = session.png ? (session.message[0] ? session.message : "out of memory") : "out of memory";
    }
    png_destroy_write_struct(&session.png, &session.info);
    return result;
}

}  // namespace picture
